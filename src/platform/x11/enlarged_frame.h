#pragma once

// The picture enlarged by whole pixels, written straight into the window's
// own image in the X server's pixel format, in one pass.
//
// The library's way (stretch_blit into the 16-bit screen bitmap) writes N x
// N times the pixels at 16 bits, then converts all of them again into the
// window's image before it sends that to the server: at --scale 3 two
// passes over 2.8 million pixels a frame. Here each pixel of the 640x480
// frame is converted once, through a table the library's own converter
// filled (so that every pixel is exactly what the library would have
// shown), repeated N times along the row, and the row copied N - 1 times.
// The window's image is the one the library redraws the window from when
// the server asks (an expose), so the picture stays the same there.
#include <allegro.h>

// After the graphics mode is set: whether the window's image has a pixel
// format this can write (16 or 32 bits a pixel) and the picture fits it.
bool can_enlarge_into_window(int scale, int x, int y);

// A rectangle of the 640x480 picture.
struct FrameArea {
    int x, y, w, h;
};

// Those areas of the 640x480 top-left of frame, every pixel an N x N block
// of the picture placed at (x, y) of the window, sent to the server.
void show_enlarged_areas(BITMAP* frame, int scale, int x, int y, const FrameArea* areas, int count);
