#pragma once

// What the front end's screens share: the settings, the assets, the events
// of the last look, and the one loop that shows a menu until the player
// answers it. Each screen is a file of its own.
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

// A line under a menu shown once and taken away by the next answer.
void settings_were_changed(FrontEnd& fe);

// The window as the settings (or the command line) ask for it, at once.
void apply_window(FrontEnd& fe);
// The volumes as the settings ask for them, at once.
void apply_volumes(FrontEnd& fe);

// The screens.
void settings_menu(FrontEnd& fe);
void replays_menu(FrontEnd& fe);
void network_menu(FrontEnd& fe);

// A key's name as the player's keyboard prints it.
std::string key_name(int scancode);

// A match from the menu, as the command line's options would set it up.
struct MatchKind {
    bool computer_left = false, computer_right = false; // both: a demo
    Level level = Level::normal;
    bool auto_new = false; // auto for a new player: nothing learnt used
};
enum class AfterMatch { rematch, menu };

// One match from 0:0 until it is won (then the result, "Rewanż" or "Menu")
// or left through the pause menu ("Od nowa" or "Menu"). What auto learnt
// carries to the rematch in `learnt` and is kept for the next run.
AfterMatch play_match(FrontEnd& fe, const MatchKind& kind, AutoMemory& learnt);

// "Nagrywaj każdy mecz": a recording of the match begun in the data folder,
// as --record without a name; false when it is not kept (or cannot be).
struct Recorder;
struct ReplaySide;
bool start_recording_if_kept(FrontEnd& fe, const ReplaySide& left, const ReplaySide& right,
                             Recorder& recorder);

// A recording played in the window at the settings' speed (1, 2, 4 or 8,
// changed while it plays with those digits or Left and Right), ending in
// its result with "Menu".
struct Replay;
void watch_replay(FrontEnd& fe, const Replay& replay);
