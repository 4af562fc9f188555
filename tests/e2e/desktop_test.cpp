// The game window as a desktop sees it: under a real window manager
// (openbox, on an X server of the test's own), and enlarged.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

static const char* GAME_TITLE = "paddleball";

static std::vector<unsigned long> cardinals(Display* d, Window w, const char* name) {
    std::vector<unsigned long> out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 100000, False, AnyPropertyType,
                           &type, &format, &n, &after, &data) == Success &&
        data) {
        const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
        out.assign(v, v + n);
        XFree(data);
    }
    return out;
}

// Under a manager the game's window is a client, not a child of the root:
// the manager lists its clients on the root window.
static Window managed_game_window(XClient& x, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        for (unsigned long w : cardinals(x.dpy, DefaultRootWindow(x.dpy), "_NET_CLIENT_LIST")) {
            char* name = nullptr;
            if (XFetchName(x.dpy, w, &name) && name) {
                const bool ours = std::string(name) == GAME_TITLE;
                XFree(name);
                if (ours) {
                    return w;
                }
            }
        }
        sleep_ms(20);
    }
    return 0;
}

static std::string atom_names(Display* d, const std::vector<unsigned long>& atoms) {
    std::string out;
    for (unsigned long a : atoms) {
        char* n = XGetAtomName(d, a);
        out += std::string(n ? n : "?") + " ";
        if (n) {
            XFree(n);
        }
    }
    return out;
}

static void ask_manager(XClient& x, Window w, const char* state1, const char* state2) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(x.dpy, "_NET_WM_STATE", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1; // add
    ev.xclient.data.l[1] = static_cast<long>(XInternAtom(x.dpy, state1, False));
    ev.xclient.data.l[2] = state2 ? static_cast<long>(XInternAtom(x.dpy, state2, False)) : 0;
    ev.xclient.data.l[3] = 2; // from a pager: what a user's click sends
    XSendEvent(x.dpy, DefaultRootWindow(x.dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(x.dpy, False);
}

TEST(Desktop, UnderAWindowManagerTheWindowSaysWhatItIsAndKeepsItsSize) {
    ManagedDesktop desk;
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"DISPLAY", desk.server.display}});
    XClient x(desk.server.display);
    const Window w = managed_game_window(x, 10000);
    ASSERT_NE(w, 0u) << game.stderr_text();
    sleep_ms(300);

    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(x.dpy, w, &cls));
    EXPECT_STREQ(cls.res_name, "paddleball");
    EXPECT_STREQ(cls.res_class, "Paddleball");
    XFree(cls.res_name);
    XFree(cls.res_class);
    EXPECT_EQ(cardinals(x.dpy, w, "_NET_WM_PID"),
              std::vector<unsigned long>{static_cast<unsigned long>(game.pid)});
    const std::vector<unsigned long> icon = cardinals(x.dpy, w, "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2u + 32 * 32);
    EXPECT_EQ(icon[0], 32u);
    EXPECT_EQ(icon[1], 32u);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x.dpy, w, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.max_width, 640);
    EXPECT_EQ(hints.min_height, 480);
    EXPECT_EQ(hints.max_height, 480);
    // What the manager offers: no maximise, no resize. Close it keeps
    // whatever the hints say (openbox does so on purpose); the Motif hint
    // still asks for it to go, for the managers that listen.
    EXPECT_TRUE(x.has_motif_close_disabled(w));
    const std::string allowed = atom_names(x.dpy, cardinals(x.dpy, w, "_NET_WM_ALLOWED_ACTIONS"));
    EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
    EXPECT_EQ(allowed.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << allowed;
    std::printf("openbox allows: %s\n", allowed.c_str());

    // A maximise and a full-screen request leave it 640x480.
    ask_manager(x, w, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    sleep_ms(300);
    ask_manager(x, w, "_NET_WM_STATE_FULLSCREEN", nullptr);
    sleep_ms(300);
    XWindowAttributes attr{};
    XGetWindowAttributes(x.dpy, w, &attr);
    EXPECT_EQ(attr.width, 640);
    EXPECT_EQ(attr.height, 480);

    // Close still does nothing, and the focus elsewhere holds the game.
    x.send_close_request(w);
    sleep_ms(300);
    ASSERT_TRUE(game.running());
    x.focus(w);
    x.tap("f");
    sleep_ms(200);
    const Window other = x.make_other_window();
    sleep_ms(200);
    x.focus(other);
    sleep_ms(200);
    const Spot away = find_ball(x.capture(w));
    sleep_ms(700);
    EXPECT_EQ(find_ball(x.capture(w)).x, away.x) << "held while another window has the focus";
    x.focus(w);
    sleep_ms(300); // the focus change goes through the manager first
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

TEST(Desktop, ScaleTwoShowsEveryPixelAsATwoByTwoBlock) {
    OwnXServer server("1600x1200x24"); // room for the 1280x960 window
    XClient x(server.display);
    Image one, two;
    for (const char* scale : {"1", "2"}) {
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path, {{"DISPLAY", server.display}},
                         {env_or_die("E2E_GAME"), "--scale", scale});
        Window w = 0;
        for (int waited = 0; waited < 10000 && !w; waited += 20) {
            for (const XClient::Found& f : x.windows_named(GAME_TITLE)) {
                if (f.wm_class != "Xmessage") {
                    w = f.id;
                }
            }
            sleep_ms(20);
        }
        ASSERT_NE(w, 0u);
        sleep_ms(400); // the held first frame, which stands still
        (scale[0] == '1' ? one : two) = x.capture(w);
        x.focus(w);
        x.tap("Escape");
        EXPECT_EQ(game.wait_exit(5000), 0);
    }
    ASSERT_EQ(one.w, 640);
    ASSERT_EQ(one.h, 480);
    ASSERT_EQ(two.w, 1280);
    ASSERT_EQ(two.h, 960);
    int differing = 0;
    for (int y = 0; y < two.h; ++y) {
        for (int x2 = 0; x2 < two.w; ++x2) {
            differing += !same_rgb(two.at(x2, y), one.at(x2 / 2, y / 2));
        }
    }
    EXPECT_EQ(differing, 0);
}

// Enlarged, only what changed goes to the window: wherever the ball and the
// paddles were, nothing of them may stay behind. A demo plays at --scale 2;
// in every frame caught with the ball clear of the paddles and the edges
// there is one ball and one of each paddle, whole, in 2x2 blocks.
TEST(Desktop, EnlargedTheMovingPictureLeavesNothingBehind) {
    OwnXServer server("1600x1200x24");
    XClient x(server.display);
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"DISPLAY", server.display}},
                     {env_or_die("E2E_GAME"), "--scale", "2", "--computer", "both", "--seed", "3"});
    Window w = 0;
    for (int waited = 0; waited < 10000 && !w; waited += 20) {
        for (const XClient::Found& f : x.windows_named(GAME_TITLE)) {
            if (f.w == 1280) {
                w = f.id;
            }
        }
        sleep_ms(20);
    }
    ASSERT_NE(w, 0u);
    x.focus(w);
    auto is = [](const Rgb& p, int r, int g, int b) {
        return std::abs(p.r - r) < 12 && std::abs(p.g - g) < 12 && std::abs(p.b - b) < 12;
    };
    int checked = 0;
    for (int shot = 0; shot < 400 && checked < 25; ++shot) {
        sleep_ms(30);
        const Image img = x.capture(w);
        int white = 0, red = 0, blue = 0, min_x = img.w, min_y = img.h, max_y = -1;
        int paddle_top = img.h;
        bool blocks = true;
        for (int y = 0; y < img.h; ++y) {
            for (int x2 = 0; x2 < img.w; ++x2) {
                const Rgb& p = img.at(x2, y);
                blocks = blocks && same_rgb(p, img.at(x2 & ~1, y & ~1));
                if (is(p, 255, 255, 255)) {
                    ++white;
                    min_x = std::min(min_x, x2);
                    min_y = std::min(min_y, y);
                    max_y = std::max(max_y, y);
                }
                const bool r = is(p, 248, 0, 0), b = is(p, 0, 0, 248);
                red += r;
                blue += b;
                if (r || b) {
                    paddle_top = std::min(paddle_top, y);
                }
            }
        }
        // The ball (15x15 less its four pink corners) clear of the paddles'
        // columns and of the top and bottom edges, and the paddles below
        // the score lines, which are drawn over them.
        if (min_x < 2 * 40 || min_x > 2 * 580 || min_y < 2 * 45 || max_y > 2 * 470 ||
            paddle_top < 2 * 30) {
            continue;
        }
        ++checked;
        EXPECT_TRUE(blocks) << "shot " << shot;
        EXPECT_EQ(white, 4 * (15 * 15 - 4)) << "one ball, shot " << shot;
        EXPECT_EQ(red, 4 * 20 * 80) << "one left paddle, shot " << shot;
        EXPECT_EQ(blue, 4 * 20 * 80) << "one right paddle, shot " << shot;
    }
    EXPECT_GE(checked, 10) << "frames with the ball in the open";
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

TEST(Desktop, FullScreenFillsTheScreenWithThePictureEnlargedAndCentred) {
    ManagedDesktop desk("1600x1200x24");
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"DISPLAY", desk.server.display}},
                     {env_or_die("E2E_GAME"), "--fullscreen"});
    XClient x(desk.server.display);
    const Window w = managed_game_window(x, 10000);
    ASSERT_NE(w, 0u) << game.stderr_text();
    sleep_ms(600);
    XWindowAttributes attr{};
    XGetWindowAttributes(x.dpy, w, &attr);
    EXPECT_EQ(attr.width, 1600);
    EXPECT_EQ(attr.height, 1200);
    const std::string state = atom_names(x.dpy, cardinals(x.dpy, w, "_NET_WM_STATE"));
    EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
    // 1600x1200 fits the picture twice: 1280x960 at (160, 120), black around.
    const Image img = x.capture(w);
    const Rgb red = img.at(160 + 2 * 15, 120 + 2 * 240);
    EXPECT_GT(red.r, 200) << "player 1's paddle, enlarged";
    EXPECT_LT(red.b, 40);
    const Rgb corner = img.at(10, 10), below = img.at(800, 1190);
    EXPECT_TRUE(corner.r == 0 && corner.g == 0 && corner.b == 0);
    EXPECT_TRUE(below.r == 0 && below.g == 0 && below.b == 0);
    x.focus(w);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}
