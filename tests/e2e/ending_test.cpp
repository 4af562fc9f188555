// How the game ends when something outside ends it: the desktop's signals,
// the X server going away, the window destroyed by another client, and a
// window that opens without the focus.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

static const char* GAME_TITLE = "paddleball";
static const int DEADLINE_MS = 2000; // gone within this of the signal or the loss
static const int TRIES_PER_SIGNAL = 20;
static const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Waits up to DEADLINE_MS (and a little for the test's own polling) for the
// game to end; how long it took.
static double wait_gone(GameProcess& game) {
    const auto t0 = Clock::now();
    game.wait_exit(DEADLINE_MS + 200);
    return ms_since(t0);
}

// A SIGQUIT core is for whoever asked for one; these tests do not.
struct NoCoreFiles {
    rlimit saved{};
    NoCoreFiles() {
        getrlimit(RLIMIT_CORE, &saved);
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved); }
};

TEST(Ending, EachSignalDuringARallyEndsTheGameByThatSignal) {
    NoCoreFiles no_cores;
    XClient x;
    std::mt19937 random(20261216);
    // From the window's first frame to well into the rally, so the signal
    // meets the loop in every part of a frame and of a catch-up run.
    std::uniform_int_distribution<int> delay_ms(0, 400);
    for (int sig : ENDING_SIGNALS) {
        int hung = 0, other_end = 0;
        double slowest = 0;
        for (int t = 0; t < TRIES_PER_SIGNAL; ++t) {
            forget_boxes();
            MediaDir media;
            put_fixture_media(media);
            GameProcess game(media.path);
            const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
            ASSERT_NE(win, 0u) << game.stderr_text();
            x.focus(win);
            x.key("f", true);
            sleep_ms(delay_ms(random));
            kill(game.pid, sig);
            const double took = wait_gone(game);
            x.key("f", false);
            if (game.running()) {
                ++hung;
                continue;
            }
            slowest = std::max(slowest, took);
            if (game.status != -2 || game.term_signal != sig) {
                ++other_end;
                ADD_FAILURE() << strsignal(sig) << " try " << t << ": status " << game.status
                              << ", signal " << game.term_signal << "\n"
                              << game.stderr_text();
            }
            EXPECT_TRUE(boxes_shown().empty()) << strsignal(sig);
        }
        EXPECT_EQ(hung, 0) << strsignal(sig) << ": still running " << DEADLINE_MS << " ms after";
        EXPECT_EQ(other_end, 0) << strsignal(sig);
        EXPECT_LE(slowest, DEADLINE_MS) << strsignal(sig);
        std::printf("%s: %d tries, slowest end %.0f ms\n", strsignal(sig), TRIES_PER_SIGNAL,
                    slowest);
    }
}

TEST(Ending, EachSignalWhileTheMessageBoxIsUpClosesItAndEndsTheGame) {
    NoCoreFiles no_cores;
    XClient x;
    for (int sig : ENDING_SIGNALS) {
        SCOPED_TRACE(strsignal(sig));
        forget_boxes();
        MediaDir media;
        put_fixture_media(media);
        media.remove("sprites/ball.bmp"); // the quickest way to a box
        GameProcess game(media.path);
        ASSERT_NE(x.wait_for_window(GAME_TITLE, "Xmessage", 10000), 0u);
        kill(game.pid, sig); // the game alone, not its group: the box is its to close
        EXPECT_LE(wait_gone(game), DEADLINE_MS);
        ASSERT_FALSE(game.running());
        EXPECT_EQ(game.status, -2);
        EXPECT_EQ(game.term_signal, sig);
        EXPECT_EQ(x.wait_for_window(GAME_TITLE, "Xmessage", 0), 0u) << "the box is gone too";
        EXPECT_EQ(game.stderr_text().find("nie mogę"), std::string::npos)
            << "a box closed by the signal is not written out instead";
    }
}

static const char* LOST_SERVER_LINE = "utracono połączenie z serwerem X";

TEST(Ending, TheXServerGoingAwayEndsTheGameWithStatusOne) {
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE("try " + std::to_string(t));
        OwnXServer server;
        ASSERT_FALSE(server.display.empty());
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path, {{"DISPLAY", server.display}});
        {
            // The test's own connection goes before the server does.
            XClient x(server.display);
            ASSERT_NE(x.wait_for_game_window(GAME_TITLE, 10000), 0u) << game.stderr_text();
        }
        sleep_ms(100 * t);
        server.end();
        EXPECT_LE(wait_gone(game), DEADLINE_MS);
        ASSERT_FALSE(game.running());
        EXPECT_EQ(game.status, 1) << "signal " << game.term_signal;
        const std::string err = game.stderr_text();
        EXPECT_NE(err.find(LOST_SERVER_LINE), std::string::npos) << err;
    }
}

TEST(Ending, TheWindowDestroyedByAnotherClientEndsTheGameWithStatusOne) {
    struct Row {
        const char* name;
        void (*act)(Display*, Window);
        const char* line;
    };
    const Row rows[] = {
        {"XDestroyWindow", [](Display* d, Window w) { XDestroyWindow(d, w); },
         "okno gry zostało zamknięte z zewnątrz"},
        // The server closes the game's connection: Xlib sees it lost.
        {"XKillClient", [](Display* d, Window w) { XKillClient(d, w); }, LOST_SERVER_LINE},
    };
    XClient x;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path);
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(win, 0u);
        sleep_ms(200);
        r.act(x.dpy, win);
        x.sync();
        EXPECT_LE(wait_gone(game), DEADLINE_MS);
        ASSERT_FALSE(game.running());
        EXPECT_EQ(game.status, 1);
        const std::string err = game.stderr_text();
        EXPECT_NE(err.find(r.line), std::string::npos) << err;
    }
}

TEST(Ending, AWindowOpenedWithoutTheFocusIsHeldUntilItGetsIt) {
    XClient x;
    const Window other = x.make_other_window();
    x.focus(other);
    MediaDir media;
    put_fixture_media(media);
    SoundRecorder away;
    GameProcess game(media.path);
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    sleep_ms(1000);
    const std::vector<float> pcm = away.stop();
    const ToneFrequencies tones;
    // The music cue was started and is held with the game.
    EXPECT_LT(tone_level(pcm, tones.music, 0.3, 1.0), 0.005) << "the held game is silent";
    EXPECT_LT(find_ball(x.capture(win)).x, 0) << "no frame drawn while held";

    x.focus(win);
    SoundRecorder back;
    sleep_ms(700);
    EXPECT_GT(tone_level(back.stop(), tones.music, 0.3, 0.7), 0.05) << "it plays once focused";
    const Spot ball = find_ball(x.capture(win));
    EXPECT_EQ(ball.x, 30);
    EXPECT_EQ(ball.y, 230);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}
