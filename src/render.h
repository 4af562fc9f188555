#pragma once

#include "game.h"

// Composes the frame in the back buffer and copies the visible 640x480 of it
// to the screen in one piece. Reads the state, changes nothing.
void draw_frame(const MatchState& state, const GameAssets& assets);

// Where the 640x480 picture goes in the window: at (x, y), every pixel an
// N x N block. The default, 1 at (0, 0), is a plain copy; enlarged on X11,
// the picture is written straight into the window's image.
void place_frame(int scale, int x, int y);
