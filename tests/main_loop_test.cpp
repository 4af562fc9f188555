#include "clock.h"
#include "main_loop.h"
#include "support.h"

#include <gtest/gtest.h>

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
