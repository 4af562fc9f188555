#pragma once

#include "computer.h"
#include "game.h"
#include "replay.h"

// Who gives each side its controls, and who writes them down. The default,
// all null, is two people at the keyboard.
struct Players {
    ComputerPlayer* p1 = nullptr;   // the computer plays player 1
    ComputerPlayer* p2 = nullptr;   // the computer plays player 2
    ReplayCursor* replay = nullptr; // both sides as recorded
    int replay_speed = 1;           // recorded ticks run per tick of the clock
    Recorder* recorder = nullptr;   // the controls as the rules read them, to a file
};

// One turn of the main loop: holds the game while the window is inactive,
// looks at Escape (and an ending signal) once, runs every tick that is due
// and draws one frame. False, with nothing run, once Escape or a signal has
// been seen. A tick that returns a winner ends the game from here, and so
// does the end of a recording played.
bool run_loop_turn(MatchState& state, GameAssets& assets, const Players& players = {});

// Turns until Escape or an ending signal.
void run_main_loop(MatchState& state, GameAssets& assets, const Players& players = {});

// After the loop: the tick callback, the images and the samples released
// one by one in a fixed order, then the library.
void shut_down(GameAssets& assets);
