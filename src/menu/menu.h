#pragma once

// A menu is data: a title, a few lines of text, its items (each a text, a
// value shown beside it, and the action it stands for), the item lit, and
// one line of news at the foot. One piece of code draws every menu and
// reads the player's keys, mouse and controller for it.
#include "game.h"
#include "menu_input.h"

#include <string>
#include <vector>

struct MenuItem {
    std::string text;
    std::string value; // shown after the text ("Muzyka: 7"); empty for none
    int action = 0;
};

struct Menu {
    std::string title;
    std::vector<std::string> lines; // under the title
    std::vector<MenuItem> items;
    int chosen = 0;
    std::string note;        // one line at the foot: what just happened, or why not
    bool over_field = false; // drawn over the field as it stands (a pause)
    // A field to type into: while item `typing_item` is lit, characters
    // (printable ASCII: names and addresses) and Backspace edit `typed`,
    // which the item shows as its value.
    int typing_item = -1;
    std::string* typed = nullptr;
    size_t typed_max = 0;
};

// Whether the menu takes characters now.
bool menu_is_typing(const Menu& menu);

enum class MenuAnswerKind { none, moved, chose, back, left, right };
struct MenuAnswer {
    MenuAnswerKind kind = MenuAnswerKind::none;
    int action = 0; // of the item lit
};

// What one event does to the menu: Up and Down (whatever the players'
// keys), the pointer and a controller light an item; Enter, a click or A
// chooses it; Left and Right change its value; Escape or B goes back.
MenuAnswer menu_takes(Menu& menu, const MenuEvent& event);

// The item under a point of the picture, or -1.
int menu_item_at(const Menu& menu, int x, int y);

// Draws the menu into the back buffer (over the field as it stands, when
// over_field) and shows it, enlarged as the field is.
void draw_menu(const GameAssets& assets, const Menu& menu, const MatchState* field = nullptr);

// Text twice or three times the font's size, centred on cx: for titles.
void draw_large_text(BITMAP* target, const std::string& text, int cx, int y, int times, int colour);
