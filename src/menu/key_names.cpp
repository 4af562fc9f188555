// The keys' names in the player's language: see key_names.h. The settings
// file keeps the library's own names (settings.cpp); only the screen
// translates them.
#include "key_names.h"

#include "key_character.h"
#include "settings.h"
#include "translation.h"

#include <allegro.h>

struct NamedKey {
    int scancode;
    const char* polish; // in the catalogue with the context "klawisz"
};

// The keys whose name is a word, each as Polish keyboards and desktops
// call it. The keypad's digits and signs are "Num" and the sign, in every
// language, as their caps print.
// TRANSLATORS: the keys' names, in the settings and the texts that name a
// key; as your desktop names them. Short: a settings row holds 32
// characters with its player and control ("Gracz 2, w górę: ").
static const NamedKey NAMED_KEYS[] = {
    {KEY_UP, TRC_NOOP("klawisz", "Strzałka w górę")},
    {KEY_DOWN, TRC_NOOP("klawisz", "Strzałka w dół")},
    {KEY_LEFT, TRC_NOOP("klawisz", "Strzałka w lewo")},
    {KEY_RIGHT, TRC_NOOP("klawisz", "Strzałka w prawo")},
    {KEY_SPACE, TRC_NOOP("klawisz", "Spacja")},
    {KEY_ENTER, TRC_NOOP("klawisz", "Enter")},
    {KEY_ENTER_PAD, TRC_NOOP("klawisz", "Num Enter")},
    {KEY_ESC, TRC_NOOP("klawisz", "Escape")},
    {KEY_TAB, TRC_NOOP("klawisz", "Tab")},
    {KEY_BACKSPACE, TRC_NOOP("klawisz", "Backspace")},
    {KEY_LSHIFT, TRC_NOOP("klawisz", "Lewy Shift")},
    {KEY_RSHIFT, TRC_NOOP("klawisz", "Prawy Shift")},
    {KEY_LCONTROL, TRC_NOOP("klawisz", "Lewy Ctrl")},
    {KEY_RCONTROL, TRC_NOOP("klawisz", "Prawy Ctrl")},
    {KEY_ALT, TRC_NOOP("klawisz", "Alt")},
    {KEY_ALTGR, TRC_NOOP("klawisz", "AltGr")},
    {KEY_LWIN, TRC_NOOP("klawisz", "Lewy Super")},
    {KEY_RWIN, TRC_NOOP("klawisz", "Prawy Super")},
    {KEY_MENU, TRC_NOOP("klawisz", "Menu")},
    {KEY_INSERT, TRC_NOOP("klawisz", "Insert")},
    {KEY_DEL, TRC_NOOP("klawisz", "Delete")},
    {KEY_HOME, TRC_NOOP("klawisz", "Home")},
    {KEY_END, TRC_NOOP("klawisz", "End")},
    {KEY_PGUP, TRC_NOOP("klawisz", "Page Up")},
    {KEY_PGDN, TRC_NOOP("klawisz", "Page Down")},
    {KEY_CAPSLOCK, TRC_NOOP("klawisz", "Caps Lock")},
    {KEY_NUMLOCK, TRC_NOOP("klawisz", "Num Lock")},
    {KEY_SCRLOCK, TRC_NOOP("klawisz", "Scroll Lock")},
    {KEY_PRTSCR, TRC_NOOP("klawisz", "Print Screen")},
    {KEY_PAUSE, TRC_NOOP("klawisz", "Pause")},
};

struct PadKey {
    int scancode;
    const char* name;
};
static const PadKey PAD_KEYS[] = {
    {KEY_0_PAD, "Num 0"},     {KEY_1_PAD, "Num 1"},     {KEY_2_PAD, "Num 2"},
    {KEY_3_PAD, "Num 3"},     {KEY_4_PAD, "Num 4"},     {KEY_5_PAD, "Num 5"},
    {KEY_6_PAD, "Num 6"},     {KEY_7_PAD, "Num 7"},     {KEY_8_PAD, "Num 8"},
    {KEY_9_PAD, "Num 9"},     {KEY_SLASH_PAD, "Num /"}, {KEY_ASTERISK, "Num *"},
    {KEY_MINUS_PAD, "Num -"}, {KEY_PLUS_PAD, "Num +"},  {KEY_DEL_PAD, "Num ,"},
};

std::string key_name(int scancode) {
    for (const NamedKey& k : NAMED_KEYS) {
        if (k.scancode == scancode) {
            return trc("klawisz", k.polish);
        }
    }
    for (const PadKey& k : PAD_KEYS) {
        if (k.scancode == scancode) {
            return k.name;
        }
    }
    // The library's names come from its keyboard driver, and asking before
    // the keyboard is installed crashes it: then the file's name serves.
    const char* name = keyboard_driver ? scancode_to_name(scancode) : key_file_name(scancode);
    if (!name || !*name) {
        return "?";
    }
    const std::string sign = key_character(name);
    return sign.empty() ? name : sign;
}
