#pragma once

// The game's look for every screen outside the match itself: the pitch
// behind (or the field as it stands, or the title's demo), a panel dimmed
// from it where the text stands with a border in the field's line colour,
// outlined text (titles 3x, items 2x, a score or a code to read aloud 4x),
// the lit item on a band in the left paddle's colour with the ball beside
// it, and a foot line with the keys that work. Every dimmed picture is
// dimmed once and kept, never blended again frame by frame.
#include "game.h"

#include <string>
#include <vector>

// A code the player reads to a friend: its label, the code as it is
// grouped, and a note beside it ("skopiowano do schowka").
struct ScreenCode {
    std::string label, code, note;
};

// What a screen shows, as plain data: menus (menu.h) and the screens that
// wait (the host's, a connection being made) are described so.
struct ScreenPicture {
    std::string title;
    bool title_picture = false; // the title's picture in place of its text
    std::vector<std::string> lines;
    int large_line = -1; // that line 4x: a score
    std::vector<ScreenCode> codes;
    std::vector<std::string> items; // each as shown, its value after it
    int lit = -1;
    std::string note; // what just happened, or why not
    std::string keys; // the foot line: the keys that work here
    // A wait: a ball travels across the panel and the seconds are counted,
    // so that the player sees the game is alive. Negative: not a wait.
    int waited_ms = -1;
    bool demo = false; // the title's demo plays behind (said in the screen's text)
};

// The foot lines most screens have.
extern const char* const KEYS_CHOOSE;  // "Enter wybiera · Escape wraca"
extern const char* const KEYS_CHANGE;  // values changed with Left and Right too
extern const char* const KEYS_TYPE;    // a field typed into
extern const char* const KEYS_WAITING; // "Escape kończy."

// Composes the screen over the pitch (or over `field` as it stands) in
// the back buffer and shows it whole, enlarged as the field is; writes
// its text (PADDLEBALL_SCREEN_TEXT).
void draw_screen(const GameAssets& assets, const ScreenPicture& picture,
                 const MatchState* field = nullptr);

// The item under a point of the picture, or -1.
int screen_item_at(const ScreenPicture& picture, int x, int y);
// Where an item's band lies in the picture; empty (w 0) when the item is
// not among those shown (more came than fit, and it is scrolled away).
struct ScreenBox {
    int x = 0, y = 0, w = 0, h = 0;
};
ScreenBox screen_item_box(const ScreenPicture& picture, int item);
// Where the panel lies, its border included.
ScreenBox screen_panel_box(const ScreenPicture& picture);

// The screen laid over every frame the match's drawing composes from now
// on (the title's demo behind its menu): composed once here, laid down
// with one masked copy a frame. Its text is written once. Ended by
// end_screen_over_frames.
void screen_over_frames(const GameAssets& assets, const ScreenPicture& picture);
void end_screen_over_frames();

// What of the screen does not fit at 1x: each text that runs over the
// panel's border (or, the foot line, off the picture), and a word for a
// panel taller than the room for it. Empty for every screen of the game,
// in every language.
std::vector<std::string> screen_overflows(const ScreenPicture& picture);

// The text of the screen as PADDLEBALL_SCREEN_TEXT writes it: "title",
// "line" for each line and code, "> " before the lit item, "note", "keys",
// and "overflow" before anything that does not fit.
std::string screen_text(const ScreenPicture& picture);
