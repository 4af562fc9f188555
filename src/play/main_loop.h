#pragma once

#include "computer.h"
#include "game.h"
#include "replay.h"

#include <functional>

// How a match played from the front end ended, in the window.
struct LoopEnd {
    int winner = 0;           // 1 or 2: the match was won
    bool replay_over = false; // a recording played to its end, unfinished
};

// Who gives each side its controls, who writes them down, and how the loop
// paces itself. The default, all null, is two people at the keyboard and
// the bare game's loop, which draws as often as it can.
struct LoopSetup {
    ComputerPlayer* p1 = nullptr;    // the computer plays player 1
    ComputerPlayer* p2 = nullptr;    // the computer plays player 2
    ReplayCursor* replay = nullptr;  // both sides as recorded
    int replay_speed = 1;            // recorded ticks run per tick of the clock
    Recorder* recorder = nullptr;    // the controls as the rules read them, to a file
    bool rests = false;              // one frame after the ticks that ran, then rest
    bool follow_window_size = false; // full screen: the picture re-centred when its monitor changes
    bool controllers = false;        // game controllers, from the first frame on, beside the keys
    // Auto against a person: what it learnt of them kept for the next run
    // when the match ends (won, or left), under the side the person plays.
    const ComputerPlayer* learns = nullptr;
    int person_side = 0;
    // The front end's: the keys the player chose ([0] left, [1] right; null,
    // the usual); a match that ends in the window instead of the box (won,
    // or a recording played to its end), noted in `end`; and what leaves the
    // loop in place of Escape, which the front end reads itself.
    const KeyBinding* keys = nullptr;
    LoopEnd* end = nullptr;
    const bool* leave = nullptr;
    // What ends the match from outside (a stranger found while the person
    // plays the computer): asked every turn and, while the window is
    // inactive, every HELD_LOOK_MS; true leaves the turn as Escape does.
    const std::function<bool()>* outside = nullptr;
};
inline constexpr int HELD_LOOK_MS = 50;

// One turn of the main loop (tick_loop.h): holds the game while the window
// is inactive, looks at Escape (and an ending signal) once, runs every tick
// that is due and draws one frame; resting, only after ticks ran, and then
// it rests until the next is due. False, with nothing run, once Escape or a signal has
// been seen. A tick that returns a winner ends the game from here, and so
// does the end of a recording played; with setup.end they end the turn
// instead (false, the end noted, no frame drawn after it).
bool run_loop_turn(MatchState& state, GameAssets& assets, const LoopSetup& setup = {});

// Auto against a person (setup.learns): what it learnt kept for the next
// run; a file that cannot be written is said in a line. Done by the loop
// when a match is won or left; a front end that leaves it otherwise calls it.
void keep_what_auto_learnt(const LoopSetup& setup);

// Turns until Escape or an ending signal.
void run_main_loop(MatchState& state, GameAssets& assets, const LoopSetup& setup = {});
