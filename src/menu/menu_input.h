#pragma once

// What the player does in the front end's screens, as events: keys pressed
// (every press, however short: a tap that comes and goes between two looks
// at key[] still counts), characters typed into a field, the mouse pointer
// moved or clicked, a controller's buttons. Keys come from the library's
// low-level keyboard callback, so that a key pressed during a match (Escape,
// a replay's speed) is not missed either.
#include <vector>

enum class MenuEventKind { press, character, pointer, click };

struct MenuEvent {
    MenuEventKind kind;
    int scancode = 0;  // press: the key (a controller's as KEY_UP ... KEY_ESC)
    bool pad = false;  // press: from a controller, not the keyboard
    int character = 0; // character: the Unicode code point typed
    int x = 0, y = 0;  // pointer, click: in the 640x480 picture
};

// After the keyboard and the graphics mode: the keyboard callback, the
// mouse (its pointer shown as the desktop's), the controllers. Whether the
// controllers could start.
bool start_menu_input();

// Everything since the last call. Characters are gathered only while a
// field takes them (typing), and thrown away otherwise.
void take_menu_events(std::vector<MenuEvent>& out, bool typing);

// During a match, every frame: the keys pressed since the last look, and
// whether Escape was among them. Only the keyboard's: the mouse and the
// controllers are not looked at (a screen that follows forgets what came).
void take_key_presses(std::vector<int>& scancodes);
bool escape_was_pressed();

// Drops what came so far (a key still held from a screen before).
void forget_menu_events();

// Waits until the player may have done something, or at_most_ms.
void wait_for_menu_input(int at_most_ms);
