#pragma once

// The game's window: its size from the player's choice of enlargement, and
// opening it (or giving it a new size) with everything a desktop reads of
// it, the picture placed in it.
struct WindowSize {
    int w, h, scale;
    bool placed; // at (x, y) of the X screen
    int x, y;
};

// Without a choice, 640x480 placed by the window manager. Full screen and
// the largest that fits take the monitor the game starts on (under the
// pointer), not the whole X screen, which may span several: full screen
// covers that monitor, the largest is the largest whole enlargement that
// fits its free area, centred in it.
WindowSize window_size_for(int scale, bool largest, bool fullscreen);

// Where the picture goes in the window: at (x, y), every pixel an N x N
// block; the one who draws it is told as the window opens.
using PlacePicture = void (*)(int scale, int x, int y);

// set_gfx_mode at that size, then the window's place, its description for
// the desktop and the picture's place in it, handed to `place`. False
// when the mode cannot be set.
bool open_game_window(const WindowSize& size, bool fullscreen, PlacePicture place);
