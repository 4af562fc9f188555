#pragma once

#include "game.h"

// Composes the frame in the back buffer and copies the visible 640x480 of it
// to the screen in one piece. Reads the state, changes nothing.
void draw_frame(const MatchState& state, const GameAssets& assets);
