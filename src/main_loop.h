#pragma once

#include "computer.h"
#include "game.h"

// The sides the computer plays; a null one is a person at the keyboard.
struct Computers {
    ComputerPlayer* p1 = nullptr;
    ComputerPlayer* p2 = nullptr;
};

// One turn of the main loop: holds the game while the window is inactive,
// looks at Escape (and an ending signal) once, runs every tick that is due
// and draws one frame. False, with nothing run, once Escape or a signal has
// been seen. A tick that returns a winner ends the game from here.
bool run_loop_turn(MatchState& state, GameAssets& assets, const Computers& computers = {});

// Turns until Escape or an ending signal.
void run_main_loop(MatchState& state, GameAssets& assets, const Computers& computers = {});

// After the loop: the tick callback, the images and the samples released
// one by one in a fixed order, then the library.
void shut_down(GameAssets& assets);
