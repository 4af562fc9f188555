// The game's window: see game_window.h.
#include "game_window.h"

#include "x11_window.h"

#include <algorithm>
#include <allegro.h>

// Chooses a window size and a whole-number enlargement of the picture, then sets the graphics mode
// at that size and tells the caller's callback where the picture goes. The window is moved only
// when the size carries a position.
static const int PICTURE_W = 640;
static const int PICTURE_H = 480;
static const int MOST_SCALE = 8;

WindowSize window_size_for(int scale, bool largest, bool fullscreen) {
    if (!fullscreen && !largest) {
        return WindowSize{PICTURE_W * scale, PICTURE_H * scale, scale, false, 0, 0};
    }
    int x = 0, y = 0, w = PICTURE_W, h = PICTURE_H;
    choose_monitor(x, y, w, h, !fullscreen);
    // Whole division rounds down: a free area of 1920x1040 gives min(3, 2, 8) = 2, and a monitor
    // smaller than the picture still gets 1.
    const int fits = std::max(1, std::min({w / PICTURE_W, h / PICTURE_H, MOST_SCALE}));
    if (fullscreen) {
        return WindowSize{std::max(w, PICTURE_W), std::max(h, PICTURE_H), fits, true, x, y};
    }
    const int ww = PICTURE_W * fits, hh = PICTURE_H * fits;
    return WindowSize{ww, hh, fits, true, x + (w - ww) / 2, y + (h - hh) / 2};
}

bool open_game_window(const WindowSize& size, bool fullscreen, PlacePicture place) {
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, size.w, size.h, 0, 0) != 0) {
        return false;
    }
    if (size.placed) {
        place_window_on_monitor(size.x, size.y, fullscreen);
    }
    describe_window_to_desktop(size.w, size.h, fullscreen);
    // At 1920x1080 and scale 2 the picture starts at (320, 60).
    place(size.scale, (size.w - PICTURE_W * size.scale) / 2, (size.h - PICTURE_H * size.scale) / 2);
    return true;
}
