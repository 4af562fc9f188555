// The enlarged picture, through the library's X11 door (xalleg.h): the
// window's image (_xwin.ximage, reached row by row through
// _xwin.buffer_line), the library's own converter from its 16-bit screen
// into that image (_xwin.screen_to_buffer), and its hook that sends a
// rectangle of the image to the window (_xwin_window_redrawer), the one its
// expose handling calls too.
#include "enlarged_frame.h"

#include "x11_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <xalleg.h>

static const int FRAME_W = 640;
static const int FRAME_H = 480;
static const int COLOURS = 1 << 16;

// The window's pixel for each 16-bit pixel of the frame.
static std::vector<uint32_t> window_pixel;
static int bytes_per_pixel = 0;

// The library's converter run over every 16-bit value once, in rows of its
// own screen, and the window's pixels read back; both put back as they
// were. Under the library's X lock.
static bool learn_the_librarys_colours() {
    XImage* image = _xwin.ximage;
    const int w = _xwin.screen_width;
    const int rows = (COLOURS + w - 1) / w;
    if (!image || !_xwin.screen_line || !_xwin.buffer_line || rows > _xwin.screen_height ||
        (image->bits_per_pixel != 16 && image->bits_per_pixel != 32)) {
        return false;
    }
    bytes_per_pixel = image->bits_per_pixel / 8;
    window_pixel.assign(COLOURS, 0);
    if (!_xwin.screen_to_buffer) {
        // The screen's format is the window's: nothing is converted.
        if (bytes_per_pixel != 2) {
            return false;
        }
        for (int c = 0; c < COLOURS; ++c) {
            window_pixel[static_cast<size_t>(c)] = static_cast<uint32_t>(c);
        }
        return true;
    }
    const size_t screen_row = static_cast<size_t>(w) * 2;
    const size_t image_row = static_cast<size_t>(w) * static_cast<size_t>(bytes_per_pixel);
    std::vector<uint8_t> screen_saved(screen_row * static_cast<size_t>(rows));
    std::vector<uint8_t> image_saved(image_row * static_cast<size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        const size_t at = static_cast<size_t>(y);
        std::memcpy(&screen_saved[at * screen_row], _xwin.screen_line[y], screen_row);
        std::memcpy(&image_saved[at * image_row], _xwin.buffer_line[y], image_row);
        uint16_t* row = reinterpret_cast<uint16_t*>(_xwin.screen_line[y]);
        for (int x = 0; x < w; ++x) {
            row[x] = static_cast<uint16_t>((y * w + x) & 0xffff);
        }
    }
    _xwin.screen_to_buffer(0, 0, w, rows);
    for (int c = 0; c < COLOURS; ++c) {
        const unsigned char* p = _xwin.buffer_line[c / w] + (c % w) * bytes_per_pixel;
        uint32_t v = 0;
        std::memcpy(&v, p, static_cast<size_t>(bytes_per_pixel));
        window_pixel[static_cast<size_t>(c)] = v;
    }
    for (int y = 0; y < rows; ++y) {
        const size_t at = static_cast<size_t>(y);
        std::memcpy(_xwin.screen_line[y], &screen_saved[at * screen_row], screen_row);
        std::memcpy(_xwin.buffer_line[y], &image_saved[at * image_row], image_row);
    }
    return true;
}

bool can_enlarge_into_window(int scale, int x, int y) {
    if (!running_on_x11() || !_xwin.display || scale < 2) {
        return false;
    }
    XLOCK();
    const bool fits = x >= 0 && y >= 0 && x + FRAME_W * scale <= _xwin.screen_width &&
                      y + FRAME_H * scale <= _xwin.screen_height;
    const bool ok = fits && _xwin.screen_depth == 16 && learn_the_librarys_colours();
    XUNLOCK();
    return ok;
}

// Clipped to the picture beforehand.
template <class Pixel>
static void enlarge_area(BITMAP* frame, int scale, int x, int y, const FrameArea& a) {
    const size_t row_bytes = static_cast<size_t>(a.w * scale) * sizeof(Pixel);
    const int left = (x + a.x * scale) * static_cast<int>(sizeof(Pixel));
    for (int sy = a.y; sy < a.y + a.h; ++sy) {
        const uint16_t* src = reinterpret_cast<const uint16_t*>(frame->line[sy]) + a.x;
        const int top = y + sy * scale;
        Pixel* out = reinterpret_cast<Pixel*>(_xwin.buffer_line[top] + left);
        for (int sx = 0; sx < a.w; ++sx) {
            const Pixel v = static_cast<Pixel>(window_pixel[src[sx]]);
            for (int k = 0; k < scale; ++k) {
                *out++ = v;
            }
        }
        for (int r = 1; r < scale; ++r) {
            std::memcpy(_xwin.buffer_line[top + r] + left, _xwin.buffer_line[top] + left,
                        row_bytes);
        }
    }
}

void show_enlarged_areas(BITMAP* frame, int scale, int x, int y, const FrameArea* areas,
                         int count) {
    XLOCK();
    for (int i = 0; i < count; ++i) {
        FrameArea a = areas[i];
        const int x1 = std::min(a.x + a.w, FRAME_W), y1 = std::min(a.y + a.h, FRAME_H);
        a.x = std::max(a.x, 0);
        a.y = std::max(a.y, 0);
        a.w = x1 - a.x;
        a.h = y1 - a.y;
        if (a.w <= 0 || a.h <= 0) {
            continue;
        }
        if (bytes_per_pixel == 4) {
            enlarge_area<uint32_t>(frame, scale, x, y, a);
        } else {
            enlarge_area<uint16_t>(frame, scale, x, y, a);
        }
        _xwin_window_redrawer(x + a.x * scale - _xwin.scroll_x, y + a.y * scale - _xwin.scroll_y,
                              a.w * scale, a.h * scale);
    }
    XUNLOCK();
}
