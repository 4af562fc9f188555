// Full screen and --scale auto on a desktop of several monitors: a nested X
// server (Xephyr with Xinerama) of two or three heads under openbox, the
// pointer on one of them when the game starts.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <thread>

static const char* GAME_TITLE = "paddleball";

struct Rect {
    int x, y, w, h;
};

static bool within(const Rect& a, const Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

// The game's window, managed: a client of the manager (not a message box),
// w x h if given; and where it lies on the X screen.
static Window game_window(XClient& x, int timeout_ms, Rect& at, int w = 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x.dpy, DefaultRootWindow(x.dpy),
                           XInternAtom(x.dpy, "_NET_CLIENT_LIST", False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &n, &after, &data);
        const Window* clients = reinterpret_cast<const Window*>(data);
        Window found = 0;
        for (unsigned long i = 0; data && i < n && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attr{};
            XClassHint cls{};
            if (XFetchName(x.dpy, clients[i], &name) && name && std::string(name) == GAME_TITLE &&
                XGetClassHint(x.dpy, clients[i], &cls) &&
                std::string(cls.res_class) != "Xmessage" &&
                XGetWindowAttributes(x.dpy, clients[i], &attr) && (!w || attr.width == w)) {
                Window child;
                XTranslateCoordinates(x.dpy, clients[i], DefaultRootWindow(x.dpy), 0, 0, &at.x,
                                      &at.y, &child);
                at.w = attr.width;
                at.h = attr.height;
                found = clients[i];
            }
            if (name) {
                XFree(name);
            }
            if (cls.res_name) {
                XFree(cls.res_name);
                XFree(cls.res_class);
            }
        }
        if (data) {
            XFree(data);
        }
        if (found) {
            return found;
        }
        sleep_ms(50);
    }
    return 0;
}

// What the manager puts around the window: left, right, top, bottom.
static std::vector<long> extents(XClient& x, Window w) {
    std::vector<long> out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.dpy, w, XInternAtom(x.dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
        data) {
        const long* v = reinterpret_cast<const long*>(data);
        out.assign(v, v + n);
        XFree(data);
    }
    return out;
}

static bool black(const Rgb& p) {
    return p.r == 0 && p.g == 0 && p.b == 0;
}

struct Layout {
    const char* name;
    std::vector<std::string> screens; // for Xephyr
    std::vector<Rect> monitors;       // as they lie on the X screen
    int pointer_on;                   // the monitor the game should take
};

static const Layout LAYOUTS[] = {
    {"equal, side by side",
     {"1280x1024", "1280x1024"},
     {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
     1},
    {"unequal, side by side, on the large one",
     {"1920x1080", "1280x1024"},
     {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
     0},
    {"unequal, side by side, on the small one",
     {"1920x1080", "1280x1024"},
     {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
     1},
    {"one above the other",
     {"1280x1024", "1280x1024@0,1024"},
     {{0, 0, 1280, 1024}, {0, 1024, 1280, 1024}},
     1},
    {"three in a row",
     {"1024x768", "1024x768", "1024x768"},
     {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}},
     1},
    {"one monitor", {"1600x1200"}, {{0, 0, 1600, 1200}}, 0},
};

// Escape, until the game goes. On a busy machine a frame enlarged to a large
// monitor can take longer than a 40 ms tap, and the game reads the key
// between frames: a tap pressed and released within one is not seen.
static int leave(XClient& x, Window w, GameProcess& game) {
    int status = -1;
    for (int i = 0; i < 3 && status == -1; ++i) {
        x.focus(w);
        x.tap("Escape");
        status = game.wait_exit(3000);
    }
    return status;
}

static void point_at(XClient& x, const Rect& m) {
    XWarpPointer(x.dpy, None, DefaultRootWindow(x.dpy), 0, 0, 0, 0, m.x + m.w / 2, m.y + m.h / 2);
    XSync(x.dpy, False);
}

TEST(Monitors, FullScreenCoversTheMonitorUnderThePointerWithThePictureCentred) {
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        ManagedDesktop desk(layout.screens);
        XClient x(desk.server.display);
        const Rect m = layout.monitors[static_cast<size_t>(layout.pointer_on)];
        point_at(x, m);
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path, {{"DISPLAY", desk.server.display}},
                         {env_or_die("E2E_GAME"), "--fullscreen"});
        Rect at{};
        Window w = game_window(x, 10000, at);
        ASSERT_NE(w, 0u) << game.stderr_text();
        // The picture enlarged by the largest whole number that fits, centred.
        const int scale = std::min(m.w / 640, m.h / 480);
        const int left = (m.w - 640 * scale) / 2, top = (m.h - 480 * scale) / 2;
        // The manager makes it full screen and the game centres its picture
        // in it: until both are so (or 5 s).
        auto covered = [&] { return at.x == m.x && at.y == m.y && at.w == m.w && at.h == m.h; };
        auto centred = [&](const Image& i) {
            const Rgb p = i.at(left + scale * 11, top + scale * 201);
            return i.w == m.w && p.r > 200 && p.g < 40 && p.b < 40;
        };
        for (int i = 0; i < 250 && !(covered() && centred(x.capture(w))); ++i) {
            sleep_ms(20);
            w = game_window(x, 1000, at);
        }
        EXPECT_EQ(at.x, m.x);
        EXPECT_EQ(at.y, m.y);
        EXPECT_EQ(at.w, m.w);
        EXPECT_EQ(at.h, m.h);
        const Image img = x.capture(w);
        ASSERT_EQ(img.w, m.w);
        // Player 1's red paddle at (10, 200), 20x80, and the green field's
        // corner below the grey top band at (0, 40).
        const Rgb paddle = img.at(left + scale * 11, top + scale * 201);
        EXPECT_TRUE(paddle.r > 200 && paddle.g < 40 && paddle.b < 40) << "player 1's paddle";
        const Rgb field = img.at(left + scale * 635, top + scale * 475);
        EXPECT_TRUE(field.g > 100 && field.r < 40) << "the field's far corner";
        if (left > 0) {
            EXPECT_TRUE(black(img.at(left - 1, m.h / 2))) << "black left of the picture";
            EXPECT_TRUE(black(img.at(left + 640 * scale, m.h / 2))) << "and right of it";
        }
        if (top > 0) {
            EXPECT_TRUE(black(img.at(m.w / 2, top - 1))) << "black above the picture";
            EXPECT_TRUE(black(img.at(m.w / 2, top + 480 * scale))) << "and below it";
        }
        EXPECT_EQ(leave(x, w, game), 0);
    }
}

TEST(Monitors, ScaleAutoLiesWhollyOnTheMonitorUnderThePointer) {
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(layout.name);
        ManagedDesktop desk(layout.screens);
        XClient x(desk.server.display);
        const Rect m = layout.monitors[static_cast<size_t>(layout.pointer_on)];
        point_at(x, m);
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path, {{"DISPLAY", desk.server.display}},
                         {env_or_die("E2E_GAME"), "--scale", "auto"});
        Rect at{};
        Window w = game_window(x, 10000, at);
        ASSERT_NE(w, 0u) << game.stderr_text();
        sleep_ms(500);
        w = game_window(x, 1000, at);
        // With the frame openbox puts around it (no panels here).
        const std::vector<long> frame = extents(x, w);
        ASSERT_EQ(frame.size(), 4u);
        const int fw = int(frame[0] + frame[1]), fh = int(frame[2] + frame[3]);
        const Rect framed{at.x - int(frame[0]), at.y - int(frame[2]), at.w + fw, at.h + fh};
        EXPECT_TRUE(within(framed, m)) << "window and frame at " << framed.x << "," << framed.y
                                       << " " << framed.w << "x" << framed.h;
        // As large as fits the monitor with the frame.
        const int scale = std::max(1, std::min((m.w - fw) / 640, (m.h - fh) / 480));
        EXPECT_EQ(at.w, 640 * scale);
        EXPECT_EQ(leave(x, w, game), 0);
    }
}

// When its monitor changes (another resolution; the window moved to another
// monitor as its own went away) the manager resizes a full-screen window;
// the game places its picture again: the largest whole enlargement that
// fits, centred, black around. Here the test resizes the window itself, as
// a manager would, on an X server without one.
TEST(Monitors, AFullScreenWindowResizedKeepsThePictureCentred) {
    OwnXServer server("1920x1080x24");
    XClient x(server.display);
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"DISPLAY", server.display}},
                     {env_or_die("E2E_GAME"), "--fullscreen"});
    Window w = 0;
    for (int waited = 0; waited < 10000 && !w; waited += 20) {
        for (const XClient::Found& f : x.windows_named(GAME_TITLE)) {
            if (f.w == 1920) {
                w = f.id;
            }
        }
        sleep_ms(20);
    }
    ASSERT_NE(w, 0u);
    x.focus(w);
    struct Size {
        int w, h, scale;
    };
    for (const Size& size : {Size{1280, 1024, 2}, Size{1024, 768, 1}, Size{1920, 1080, 2}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        XResizeWindow(x.dpy, w, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h));
        XSync(x.dpy, False);
        sleep_ms(1000); // the game looks twice a second
        const Image img = x.capture(w);
        ASSERT_EQ(img.w, size.w);
        const int left = (size.w - 640 * size.scale) / 2, top = (size.h - 480 * size.scale) / 2;
        const Rgb paddle = img.at(left + size.scale * 11, top + size.scale * 201);
        EXPECT_TRUE(paddle.r > 200 && paddle.g < 40 && paddle.b < 40) << "player 1's paddle";
        const Rgb field = img.at(left + size.scale * 635, top + size.scale * 475);
        EXPECT_TRUE(field.g > 100 && field.r < 40) << "the field's far corner";
        if (left > 0) {
            EXPECT_TRUE(black(img.at(left - 1, size.h / 2))) << "black left of the picture";
        }
        if (top > 0) {
            EXPECT_TRUE(black(img.at(size.w / 2, top - 1))) << "black above the picture";
            EXPECT_TRUE(black(img.at(size.w / 2, top + 480 * size.scale))) << "and below it";
        }
    }
    EXPECT_EQ(leave(x, w, game), 0);
}
