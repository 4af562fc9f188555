#pragma once

// What the front end's screens share: the settings, the assets, and the
// one loop that shows a menu until the player answers it. The loop knows
// none of the screens; each screen is a file of its own, and the front
// end (front_end.cpp) dispatches to them (screens.h).
#include "game.h"
#include "menu.h"
#include "options.h"
#include "settings_file.h"

#include <functional>
#include <string>
#include <vector>

struct FrontEnd {
    GameAssets* assets = nullptr;
    Options options; // the command line beside --menu
    Settings settings;
    SettingsFile file;
    MatchState field{};   // what stands behind a menu shown over the field
    bool leaving = false; // an ending signal came: every screen goes back
    bool controllers = false;
};

// Shows the menu and waits for the player's answer: a choice, back, or a
// value changed. It draws only when something on it changed, and sleeps
// between looks; the settings are written while it waits, once due.
// `between`, when given, is called at every look (a network match held
// behind the menu); when it returns false the menu answers back at once.
MenuAnswer ask(FrontEnd& fe, Menu& menu, const MatchState* field = nullptr,
               const std::function<bool()>* between = nullptr);

// Whether the answer leaves the screen: an ending signal, Escape, or the
// item of the action that goes back.
bool goes_back(const FrontEnd& fe, const MenuAnswer& answer, int back_action);

// The choice just made is not possible: why, under the menu, with the
// refusal's sound in place of the choice's.
void refuse(Menu& menu, const std::string& why);

// A line under a menu shown once and taken away by the next answer.
void settings_were_changed(FrontEnd& fe);

// The window the settings ask for, or the command line's over them.
struct WindowWanted {
    int scale = 1;
    bool largest = false, full = false;
};
WindowWanted window_wanted(const Options& options, const Settings& settings);

// The window as the settings (or the command line) ask for it, at once.
void apply_window(FrontEnd& fe);
// The volumes as the settings ask for them, at once.
void apply_volumes(FrontEnd& fe);
// The texts' language as the settings ask for it (automatic: the
// desktop's), from the next screen drawn on.
void apply_language(const Settings& settings);
// "Wynik: 10 : 7", under a match's end.
std::string score_line(const MatchState& state);
