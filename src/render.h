#pragma once

#include "game.h"

#include <string>
#include <vector>

// Composes the frame in the back buffer and copies the visible 640x480 of it
// to the screen in one piece. Reads the state, changes nothing. A note, when
// given, is written across the middle of the field (a network game that
// waits for the other player).
void draw_frame(const MatchState& state, const GameAssets& assets, const char* note = nullptr);

// A screen of text lines on the grey of the field, centred: the network
// host's wait. The library's font has no Polish letters.
void draw_lines(const GameAssets& assets, const std::vector<std::string>& lines);

// Where the 640x480 picture goes in the window: at (x, y), every pixel an
// N x N block. The default, 1 at (0, 0), is a plain copy; enlarged on X11,
// the picture is written straight into the window's image.
void place_frame(int scale, int x, int y);
