#include "clock.h"
#include "main_loop.h"
#include "match_setup.h"
#include "options.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A ball in play, level and clear of both paddles: each tick moves it 5
// pixels to the right and nothing else happens.
static MatchState ball_moving_right() {
    MatchState s{};
    s.p1 = Paddle{10, 200, 4, 0};
    s.p2 = Paddle{610, 200, 4, 0};
    s.ball = Ball{100, 50, 5, 0};
    return s;
}

TEST(MainLoop, EveryDueTickRunsBeforeTheNextFrame) {
    // However many ticks fell due while the loop was away (a long frame, a
    // stalled machine), they all run before the frame, with no bound.
    Fixture f;
    MemoryScreen ms;
    for (int due : {1, 7, 100}) {
        MatchState s = ball_moving_right();
        speed = due;
        EXPECT_TRUE(run_loop_turn(s, f.assets));
        EXPECT_EQ(speed, 0) << due << " due";
        EXPECT_EQ(s.ball.x, 100 + 5 * due) << due << " due";
        EXPECT_EQ(getpixel(screen, s.ball.x, 50), makecol(255, 255, 255))
            << "the frame shows the state after the run";
    }
    MatchState s = ball_moving_right();
    speed = 0;
    EXPECT_TRUE(run_loop_turn(s, f.assets));
    EXPECT_EQ(s.ball.x, 100) << "no tick due: the same state drawn again";
}

TEST(MainLoop, EscapeIsLookedAtBeforeTheCatchUpRun) {
    Fixture f;
    MemoryScreen ms;
    MatchState s = ball_moving_right();
    speed = 5;
    key[KEY_ESC] = 1;
    EXPECT_FALSE(run_loop_turn(s, f.assets));
    release_all_keys();
    EXPECT_EQ(speed, 5) << "no tick runs once Escape is seen";
    EXPECT_EQ(s.ball.x, 100);
    speed = 0;
}

// Resting (every start but the bare game), a turn draws once after the
// ticks that ran and then rests until the next is due; a turn that ran no
// tick draws nothing.
TEST(MainLoop, RestingATurnDrawsOnlyAfterTicksThatRan) {
    Fixture f;
    MemoryScreen ms;
    LoopSetup setup;
    setup.rests = true;
    MatchState s = ball_moving_right();
    speed = 2;
    EXPECT_TRUE(run_loop_turn(s, f.assets, setup));
    EXPECT_EQ(s.ball.x, 110);
    EXPECT_EQ(getpixel(screen, 110, 50), makecol(255, 255, 255)) << "drawn after the ticks";
    clear_to_color(screen, makecol(1, 2, 3));
    speed = 0; // the clock is not running here: the turn rests its limit
    EXPECT_TRUE(run_loop_turn(s, f.assets, setup));
    EXPECT_EQ(getpixel(screen, 110, 50), makecol(1, 2, 3)) << "no tick ran, nothing drawn";
    speed = 1;
    EXPECT_TRUE(run_loop_turn(s, f.assets, setup));
    EXPECT_EQ(getpixel(screen, 115, 50), makecol(255, 255, 255)) << "drawn after the next";
    speed = 0;
}

// The bare game is the one started with no option at all: it alone keeps
// the loop that never waits and its whole frames. --save-power, once the
// way to rest, is still accepted and changes nothing more.
TEST(MainLoop, OnlyTheGameWithNoOptionIsTheBareGame) {
    struct Row {
        std::vector<std::string> args;
        bool bare;
    } rows[] = {
        {{}, true},
        {{"--save-power"}, false},
        {{"--computer", "right"}, false},
        {{"--plain"}, false},
    };
    Fixture f;
    for (const Row& r : rows) {
        std::vector<std::string> words = {"paddleball"};
        words.insert(words.end(), r.args.begin(), r.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);
        Options o;
        EXPECT_EQ(parse_options(static_cast<int>(words.size()), argv.data(), o), -1)
            << words.size() - 1 << " options";
        EXPECT_EQ(o.bare, r.bare) << words.size() - 1 << " options";
        MatchSetUp set_up;
        set_up_match(o, f.assets, set_up);
        EXPECT_EQ(set_up.loop.rests, !r.bare);
    }
}
