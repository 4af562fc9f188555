// Measures, on the real X server, the time from a key press sent through
// XTest to the first picture of the window that shows the paddle moved.
//   latency_probe TITLE PRESSES [SCALE|full|menu [WATCH_DISPLAY]]
// prints: median_ms p99_ms max_ms presses
// With menu, the game started with --menu: Down and Up move the lit item,
// and the column through the middle of the picture shows its band move.
// With SCALE, the window of the game started with --scale SCALE; with full,
// the one started with --fullscreen, the picture enlarged and centred in it.
// With WATCH_DISPLAY, the keys go to the game on this display and the
// paddle is watched in the game on that one: a network game's other side.
// With PROBE_SAMPLES set, every press's time is added to that file, a line
// each, so that runs taken in turns can be pooled.
#include "xclient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

static int scale = 1;
static int left = 0, top = 0; // of the picture in the window
static int watched_x = 15;    // player 1's paddle, or a menu's middle

// Column watched_x of the picture.
static std::vector<unsigned long> column(Display* d, Window w) {
    const int h = 480 * scale;
    XImage* img = XGetImage(d, w, left + watched_x * scale, top, 1, static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
    std::vector<unsigned long> out(static_cast<size_t>(h), 0);
    if (img) {
        for (int y = 0; y < h; ++y) {
            out[y] = XGetPixel(img, 0, y);
        }
        XDestroyImage(img);
    }
    return out;
}

// The game's window of that title on the client's display.
static Window find_window(XClient& x, const char* title, bool full) {
    const int screen_w = DisplayWidth(x.dpy, DefaultScreen(x.dpy));
    const int screen_h = DisplayHeight(x.dpy, DefaultScreen(x.dpy));
    for (int waited = 0; waited < 10000; waited += 10) {
        for (const XClient::Found& f : x.windows_named(title)) {
            const bool size = full ? f.w == screen_w && f.h == screen_h
                                   : f.w == 640 * scale && f.h == 480 * scale;
            if (size && f.wm_class != "Xmessage") {
                return f.id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr,
                     "usage: latency_probe TITLE PRESSES [SCALE|full|menu [WATCH_DISPLAY]]\n");
        return 2;
    }
    const int presses = std::atoi(argv[2]);
    const bool full = argc >= 4 && std::string(argv[3]) == "full";
    const bool menu = argc >= 4 && std::string(argv[3]) == "menu";
    scale = argc >= 4 && !full && !menu ? std::atoi(argv[3]) : 1;
    if (menu) {
        watched_x = 320 - 115; // inside the title's lit band, between its ball and its text
    }
    XClient x;
    Window win = find_window(x, argv[1], full);
    std::unique_ptr<XClient> other = argc == 5 ? std::make_unique<XClient>(argv[4]) : nullptr;
    XClient* watching = other ? other.get() : &x;
    const Window watched = argc == 5 ? find_window(*watching, argv[1], full) : win;
    if (full) {
        // As the game places it: the largest whole enlargement, centred.
        const int screen_w = DisplayWidth(x.dpy, DefaultScreen(x.dpy));
        const int screen_h = DisplayHeight(x.dpy, DefaultScreen(x.dpy));
        scale = std::max(1, std::min(screen_w / 640, screen_h / 480));
        left = (screen_w - 640 * scale) / 2;
        top = (screen_h - 480 * scale) / 2;
    }
    if (!win || !watched) {
        std::fprintf(stderr, "latency_probe: no window titled %s\n", argv[1]);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.focus(win);
    Display* d = x.dpy;
    Display* wd = watching->dpy;
    std::vector<double> ms;
    unsigned seed = 12345;
    bool down = true;
    for (int i = 0; i < presses; ++i) {
        // Every 25 presses turn around, so the paddle stays on the field.
        if (i % 25 == 0) {
            down = !down;
        }
        const char* key = menu ? (down ? "Down" : "Up") : down ? "s" : "w";
        const std::vector<unsigned long> before = column(wd, watched);
        seed = seed * 1103515245 + 12345;
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (seed >> 8) % 20000));
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key));
        const auto t0 = Clock::now();
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XFlush(d);
        bool moved = false;
        while (Clock::now() - t0 < std::chrono::milliseconds(300)) {
            if (column(wd, watched) != before) {
                moved = true;
                break;
            }
            // Two cores: the game's loop takes one; leave the X server room.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto t1 = Clock::now();
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
        if (moved) {
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        // The other side shows the paddle moving for a link's delay more.
        std::this_thread::sleep_for(std::chrono::milliseconds(other ? 250 : 40));
    }
    if (ms.empty()) {
        std::fprintf(stderr, "latency_probe: the paddle never moved\n");
        return 1;
    }
    if (const char* samples = std::getenv("PROBE_SAMPLES")) {
        if (FILE* f = std::fopen(samples, "a")) {
            for (double m : ms) {
                std::fprintf(f, "%.3f\n", m);
            }
            std::fclose(f);
        }
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    };
    std::printf("%.2f %.2f %.2f %zu\n", at(0.5), at(0.99), ms.back(), ms.size());
    return 0;
}
