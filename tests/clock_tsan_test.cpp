// The clock and the focus watch across threads, on the real library and a
// real X server: the timer thread adds ticks while this thread takes them,
// and the X event thread reports focus while this thread waits for it. Run
// under ThreadSanitizer, which reports any unsynchronised access.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "clock.h"
#include "tick_loop.h"
#include "window_focus.h"
#include "x11_window.h"

#include <X11/Xlib.h>
#include <allegro.h>
#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

class LibraryOnX : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(allegro_init(), 0) << allegro_error;
        install_keyboard();
        set_color_depth(16);
        ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0), 0) << allegro_error;
        install_timer();
    }
};

TEST_F(LibraryOnX, TicksCountedByTheTimerThreadAreAllTaken) {
    speed = 0;
    start_clock();
    long taken = 0;
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        while (speed > 0) {
            ++taken;
            speed.fetch_sub(1);
        }
    }
    stop_clock();
    const long due = taken + speed.load();
    // 2 s at 100 per second; the first call of a new interrupt may be late.
    EXPECT_GE(due, 195);
    EXPECT_LE(due, 202);
}

// Resting, the loop is woken by the timer thread's callback itself: every
// tick it counts is taken, none is waited for past its wake.
TEST_F(LibraryOnX, TheClocksWakeReachesTheRestingLoopFromTheTimerThread) {
    stop_clock();
    wake_the_loop_on_ticks(true);
    speed = 0;
    start_clock();
    long taken = 0, rests = 0;
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        rest_until_woken({}, 1000);
        ++rests;
        read_window_input_if_any(); // as the loop's look does: what woke it is taken
        while (tick_is_due()) {
            ++taken;
            tick_taken();
        }
    }
    stop_clock();
    wake_the_loop_on_ticks(false);
    EXPECT_GE(taken + speed.load(), 195);
    EXPECT_LE(rests, 400) << "a rest a tick or so, no spinning";
    speed = 0;
}

// Moves the X focus from another connection, as a window manager would.
static void set_focus(Window w) {
    Display* d = XOpenDisplay(nullptr);
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

TEST_F(LibraryOnX, FocusReportsCrossFromTheEventThread) {
    watch_window_focus();
    Display* d = XOpenDisplay(nullptr);
    Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 700, 0, 50, 50, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The game window: the one that is not ours among the root's children
    // that are 640 wide.
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window game = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        XGetWindowAttributes(d, kids[i], &a);
        if (a.width == 640 && a.height == 480 && a.map_state == IsViewable) {
            game = kids[i];
        }
    }
    XFree(kids);
    ASSERT_NE(game, 0u);

    set_focus(game);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(window_is_active());
    set_focus(other);
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (window_is_active() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(window_is_active());
    std::thread refocus([game] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        set_focus(game);
    });
    wait_until_window_active(); // returns only once the event thread says so
    EXPECT_TRUE(window_is_active());
    refocus.join();
    XCloseDisplay(d);
}
