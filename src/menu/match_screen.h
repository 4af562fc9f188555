#pragma once

// A match and a recording played from the front end's screens.
#include "menu_loop.h"

#include <functional>

// A match from the menu, as the command line's options would set it up.
struct MatchKind {
    bool computer_left = false, computer_right = false; // both: a demo
    Level level = Level::normal;
    bool auto_new = false; // auto for a new player: nothing learnt used
};
// ended: what ends it from outside did (a stranger found meanwhile).
enum class AfterMatch { rematch, menu, ended };

// One match from 0:0 until it is won (then the result, "Rewanż" or "Menu")
// or left through the pause menu ("Od nowa" or "Menu"). What auto learnt
// carries to the rematch in `learnt` and is kept for the next run.
// `outside`, when given, is asked at every turn, also while the window is
// inactive: once it says true the match stops at once, with the sound of
// a point, and nothing more is shown.
AfterMatch play_match(FrontEnd& fe, const MatchKind& kind, AutoMemory& learnt,
                      const std::function<bool()>* outside = nullptr);

// "Nagrywaj każdy mecz": a recording of the match begun in the data folder,
// as --record without a name; false when it is not kept (or cannot be).
struct Recorder;
struct ReplaySide;
bool start_recording_if_kept(FrontEnd& fe, const ReplaySide& left, const ReplaySide& right,
                             Rules rules, Recorder& recorder);

// The rules the menu's matches are played by: the settings', unless the
// pictures are ones the arcade rules cannot play (changed since).
Rules menu_rules(const FrontEnd& fe);

// A recording played in the window at the settings' speed (1, 2, 4 or 8,
// changed while it plays with those digits or Left and Right), ending in
// its result with "Menu".
struct Replay;
void watch_replay(FrontEnd& fe, const Replay& replay);
