#pragma once

// A menu is data: a title, a few lines of text, its items (each a text, a
// value shown beside it, and the action it stands for), the item lit, and
// one line of news at the foot. One piece of code draws every menu and
// reads the player's keys, mouse and controller for it.
#include "game.h"
#include "look.h"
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
    std::string note;           // one line at the foot: what just happened, or why not
    bool over_field = false;    // drawn over the field as it stands (a pause)
    int large_line = -1;        // that line four times the font's size: a score
    bool title_picture = false; // the title's picture in place of its text
    std::string keys;           // the foot line; empty, the usual for what the menu has
    int idle_after_ms = 0;      // when set, ask() answers idle after so long untouched
    // A field to type into: while item `typing_item` is lit, characters
    // (printable ASCII: names and addresses) and Backspace edit `typed`,
    // which the item shows as its value.
    int typing_item = -1;
    std::string* typed = nullptr;
    size_t typed_max = 0;
};

// Whether the menu takes characters now.
bool menu_is_typing(const Menu& menu);

// idle: nothing came for the menu's idle_after_ms (the title's demo).
enum class MenuAnswerKind { none, moved, chose, back, left, right, idle };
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

// The menu as the look draws it (look.h): its items with their values,
// the foot line with the keys that work on it.
ScreenPicture picture_of(const Menu& menu);

// Draws the menu into the back buffer (over the field as it stands, when
// over_field) and shows it, enlarged as the field is.
void draw_menu(const GameAssets& assets, const Menu& menu, const MatchState* field = nullptr);
