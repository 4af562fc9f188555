#include "match.h"
#include "support.h"

#include <gtest/gtest.h>
#include <initializer_list>

// Runs one tick with exactly the given keys down and the cue log watching.
static int tick(MatchState& s, const Fixture& f, std::initializer_list<int> keys = {}) {
    release_all_keys();
    for (int k : keys) {
        key[k] = 1;
    }
    cue_log.watched = &s;
    const int winner = play_tick(s, f.assets);
    release_all_keys();
    return winner;
}

static MatchState new_match() {
    MatchState s{};
    init_match(s);
    return s;
}

// Player 2 holding the ball beside its paddle, as after a point.
static MatchState held_by_player_two() {
    MatchState s = new_match();
    s.p1_serving = false;
    s.p2_serving = true;
    s.ball.x = 595;
    return s;
}

// A ball in play with neither player holding it.
static MatchState ball_in_play(int x, int y, int dx, int dy) {
    MatchState s = new_match();
    s.p1_serving = false;
    s.ball = Ball{x, y, dx, dy};
    return s;
}

TEST(Match, SetUp) {
    const MatchState s = new_match();
    EXPECT_EQ(s.p1.x, 10);
    EXPECT_EQ(s.p1.y, 200);
    EXPECT_EQ(s.p1.step, 4);
    EXPECT_EQ(s.p1.score, 0);
    EXPECT_EQ(s.p2.x, 610);
    EXPECT_EQ(s.p2.y, 200);
    EXPECT_EQ(s.p2.step, 4);
    EXPECT_EQ(s.p2.score, 0);
    EXPECT_EQ(s.ball.x, 30);
    EXPECT_EQ(s.ball.y, 100);
    EXPECT_EQ(s.ball.dx, 0);
    EXPECT_EQ(s.ball.dy, 0);
    EXPECT_TRUE(s.p1_serving);
    EXPECT_FALSE(s.p2_serving);
}

TEST(Match, HeldBallWaitsBesidePlayerOneForever) {
    Fixture f;
    MatchState s = new_match();
    for (int i = 0; i < 1000; ++i) {
        tick(s, f);
        ASSERT_EQ(s.ball.x, 30);
        ASSERT_EQ(s.ball.y, 200 + 80 / 2 - 10);
        ASSERT_EQ(s.ball.dx, 0);
        ASSERT_EQ(s.ball.dy, 0);
    }
    EXPECT_TRUE(cue_log.events.empty());
}

TEST(Match, HeldBallCentreRoundsTowardZero) {
    Fixture f(20, 81); // 81 / 2 is 40
    MatchState s = new_match();
    tick(s, f);
    EXPECT_EQ(s.ball.y, 200 + 40 - 10);
}

TEST(Match, HeldBallLagsItsPaddleByOneStep) {
    Fixture f;
    struct Row {
        std::initializer_list<int> keys;
        int paddle_y, ball_y;
    };
    // Player 1 holds; S twice, then nothing: the ball is read before the
    // paddle moves, so it trails by 4 and catches up one tick after.
    const Row rows[] = {
        {{KEY_S}, 204, 230}, {{KEY_S}, 208, 234}, {{}, 208, 238},
        {{KEY_W}, 204, 238}, {{}, 204, 234},
    };
    MatchState s = new_match();
    for (const Row& r : rows) {
        tick(s, f, r.keys);
        EXPECT_EQ(s.p1.y, r.paddle_y);
        EXPECT_EQ(s.ball.y, r.ball_y);
    }
    // The same for player 2's ball.
    MatchState t = held_by_player_two();
    tick(t, f, {KEY_DOWN});
    EXPECT_EQ(t.p2.y, 204);
    EXPECT_EQ(t.ball.y, 230);
    tick(t, f);
    EXPECT_EQ(t.ball.y, 234);
    EXPECT_EQ(t.ball.x, 595);
}

TEST(Match, PlayerOneServeWithTwentyPixelPaddleTurnsAtOnce) {
    Fixture f;
    MatchState s = new_match();
    tick(s, f); // the ball comes level with the paddle
    tick(s, f, {KEY_F});
    EXPECT_FALSE(s.p1_serving);
    EXPECT_EQ(s.ball.x, 30);
    EXPECT_EQ(s.ball.dx, 5);
    EXPECT_EQ(s.ball.dy, 5);
    ASSERT_EQ(cue_log.cues(), std::vector<Cue>{Cue::hit});
    EXPECT_EQ(cue_log.events[0].state.ball.dx, 5) << "the cue follows the turn";
    tick(s, f);
    EXPECT_EQ(s.ball.x, 35);
    EXPECT_EQ(s.ball.y, 235);
    EXPECT_EQ(cue_log.events.size(), 1u) << "a 20-pixel paddle lets the ball go";
}

TEST(Match, ServeAgainstPaddlesOfOtherWidths) {
    struct Row {
        int paddle_w;
        std::vector<int> xs; // ball x after each tick, from the serve on
        int hits;
    };
    const Row rows[] = {
        {24, {30, 35, 40, 45}, 1},
        // 25 or wider: the turned ball still touches at x 35, so it goes back
        // and forth with a hit each tick.
        {25, {30, 35, 30, 35, 30}, 5},
        // Narrower than 20: the ball first travels left to meet the paddle.
        {15, {30, 25, 30, 35}, 1},
    };
    for (const Row& r : rows) {
        Fixture f(r.paddle_w, 80);
        MatchState s = new_match();
        tick(s, f);
        std::vector<int> xs;
        tick(s, f, {KEY_F});
        xs.push_back(s.ball.x);
        while (xs.size() < r.xs.size()) {
            tick(s, f);
            xs.push_back(s.ball.x);
        }
        EXPECT_EQ(xs, r.xs) << "paddle width " << r.paddle_w;
        EXPECT_EQ(cue_log.events.size(), static_cast<size_t>(r.hits)) << r.paddle_w;
    }
}

TEST(Match, ReversalWhileTouchingStopsOnceClear) {
    Fixture f(25, 80);
    MatchState s = new_match();
    tick(s, f);
    tick(s, f, {KEY_F});
    int ticks = 1;
    while (s.ball.x <= 35 && ticks < 100) {
        tick(s, f);
        ++ticks;
    }
    // The ball's top corner stays inside the paddle while its y is at most
    // 280; once it is below, the ball goes on rightward.
    EXPECT_GT(s.ball.y, 280);
    EXPECT_EQ(s.ball.dx, 5);
}

TEST(Match, PlayerTwoServeTurnsOneTickLater) {
    Fixture f;
    MatchState s = held_by_player_two();
    tick(s, f);
    tick(s, f, {KEY_SPACE});
    EXPECT_FALSE(s.p2_serving);
    EXPECT_EQ(s.ball.dx, 5) << "the right edge at 610 is the paddle's excluded left edge";
    EXPECT_TRUE(cue_log.events.empty());
    tick(s, f);
    EXPECT_EQ(s.ball.x, 600);
    EXPECT_EQ(s.ball.dx, -5);
    EXPECT_EQ(cue_log.cues(), std::vector<Cue>{Cue::hit});
}

TEST(Match, ServeKeyOnlyActsForTheHolder) {
    Fixture f;
    MatchState s = held_by_player_two();
    tick(s, f, {KEY_F});
    EXPECT_TRUE(s.p2_serving);
    EXPECT_EQ(s.ball.dx, 0);
    MatchState t = new_match();
    tick(t, f, {KEY_SPACE});
    EXPECT_TRUE(t.p1_serving);
    EXPECT_EQ(t.ball.dx, 0);
}

TEST(Match, TopAndBottomWalls) {
    Fixture f;
    struct Row {
        const char* name;
        int y, dy;
        int y_after, dy_after;
    };
    const Row rows[] = {
        {"reaching 465 does not turn", 460, 5, 465, 5},
        {"past 465 turns, not put back", 465, 5, 470, -5},
        {"reaching 0 does not turn", 5, -5, 0, -5},
        {"above 0 turns, not put back", 0, -5, -5, 5},
        {"mid-field goes on", 240, -5, 235, -5},
    };
    for (const Row& r : rows) {
        MatchState s = ball_in_play(300, r.y, 5, r.dy);
        tick(s, f);
        EXPECT_EQ(s.ball.y, r.y_after) << r.name;
        EXPECT_EQ(s.ball.dy, r.dy_after) << r.name;
        EXPECT_EQ(s.ball.x, 305) << r.name;
    }
}

TEST(Match, BallOutOnTheRightGivesPlayerOneThePoint) {
    Fixture f;
    MatchState s = ball_in_play(620, 300, 5, 5);
    s.p1.y = 100;
    s.p2.y = 360;
    tick(s, f);
    EXPECT_EQ(s.p1.score, 1);
    EXPECT_EQ(s.p2.score, 0);
    EXPECT_TRUE(s.p2_serving);
    EXPECT_FALSE(s.p1_serving);
    EXPECT_EQ(s.ball.x, 595);
    EXPECT_EQ(s.ball.y, 200 + 40 - 10) << "placed beside player 2's paddle, back at 200";
    EXPECT_EQ(s.ball.dx, 0);
    EXPECT_EQ(s.ball.dy, 0);
    EXPECT_EQ(s.p1.y, 200);
    EXPECT_EQ(s.p2.y, 200);
    // The applause comes first, with the ball still out; the pause after the
    // point has been counted.
    ASSERT_EQ(cue_log.cues(), (std::vector<Cue>{Cue::point, Cue::pause}));
    EXPECT_EQ(cue_log.events[0].state.ball.x, 625);
    EXPECT_EQ(cue_log.events[0].state.p1.score, 0);
    EXPECT_EQ(cue_log.events[1].state.ball.x, 595);
    EXPECT_EQ(cue_log.events[1].state.p1.score, 1);
    EXPECT_EQ(cue_log.events[1].state.ball.y, 305) << "the pause comes before the ball is placed";
}

TEST(Match, BallOutOnTheLeftGivesPlayerTwoThePoint) {
    Fixture f;
    MatchState s = ball_in_play(5, 300, -5, 5);
    s.p1.y = 0;
    tick(s, f);
    EXPECT_EQ(s.p2.score, 1);
    EXPECT_EQ(s.p1.score, 0);
    EXPECT_TRUE(s.p1_serving);
    EXPECT_EQ(s.ball.x, 30);
    EXPECT_EQ(s.ball.y, 230);
    EXPECT_EQ(s.p1.y, 200);
    EXPECT_EQ(cue_log.cues(), (std::vector<Cue>{Cue::point, Cue::pause}));
}

TEST(Match, FieldEdgesThemselvesAreInPlay) {
    Fixture f;
    MatchState right = ball_in_play(619, 300, 5, 5); // to 624, not past it
    tick(right, f);
    EXPECT_EQ(right.ball.x, 624);
    MatchState left = ball_in_play(6, 300, -5, 5); // to 1
    tick(left, f);
    EXPECT_EQ(left.ball.x, 1);
    EXPECT_TRUE(cue_log.events.empty());
}

TEST(Match, PointIsNotCountedForAPlayerAlreadyHolding) {
    Fixture f;
    MatchState s = ball_in_play(625, 300, 5, 0);
    s.p2_serving = true;
    tick(s, f);
    EXPECT_EQ(s.p1.score, 0);
    EXPECT_EQ(s.ball.x, 595);
    EXPECT_EQ(cue_log.cues(), (std::vector<Cue>{Cue::point, Cue::pause})) << "the cue still plays";
}

TEST(Match, ServeKeyHeldServesInThePointsOwnTick) {
    Fixture f;
    MatchState s = ball_in_play(5, 300, -5, 5);
    tick(s, f, {KEY_F});
    EXPECT_FALSE(s.p1_serving);
    EXPECT_EQ(s.p2.score, 1);
    EXPECT_EQ(s.ball.dx, 5) << "served and turned by the 20-pixel paddle at once";
    EXPECT_EQ(cue_log.cues(), (std::vector<Cue>{Cue::point, Cue::pause, Cue::hit}));
}

TEST(Match, PaddleLimits) {
    struct Row {
        const char* name;
        int paddle_h;
        int y;
        std::initializer_list<int> keys;
        int y_after;
    };
    const Row rows[] = {
        {"up stops at 0", 80, 0, {KEY_W}, 0},
        {"up from 4 reaches 0", 80, 4, {KEY_W}, 0},
        {"down stops at 400", 80, 400, {KEY_S}, 400},
        {"down from 396 reaches 400", 80, 396, {KEY_S}, 400},
        {"both keys hold still", 80, 200, {KEY_W, KEY_S}, 200},
        {"both keys at 0 move down to 4", 80, 0, {KEY_W, KEY_S}, 4},
        {"both keys at 4 stay at 4", 80, 4, {KEY_W, KEY_S}, 4},
        {"down overshoots a limit of 402 by 2", 78, 400, {KEY_S}, 404},
        {"past the limit it stops", 78, 404, {KEY_S}, 404},
    };
    for (const Row& r : rows) {
        Fixture f(20, r.paddle_h);
        MatchState s = ball_in_play(300, 240, 0, 0);
        s.p1.y = r.y;
        tick(s, f, r.keys);
        EXPECT_EQ(s.p1.y, r.y_after) << "player 1: " << r.name;
        // Player 2 the same, with Up and Down.
        MatchState t = ball_in_play(300, 240, 0, 0);
        t.p2.y = r.y;
        std::vector<int> p2_keys;
        for (int k : r.keys) {
            p2_keys.push_back(k == KEY_W ? KEY_UP : KEY_DOWN);
        }
        release_all_keys();
        for (int k : p2_keys) {
            key[k] = 1;
        }
        play_tick(t, f.assets);
        release_all_keys();
        EXPECT_EQ(t.p2.y, r.y_after) << "player 2: " << r.name;
    }
}

TEST(Match, WinnerReturnedAfterTheWholeTickRan) {
    Fixture f;
    MatchState s = ball_in_play(620, 300, 5, 5);
    s.p1.score = 9;
    s.p2.score = 9;
    EXPECT_EQ(tick(s, f, {KEY_SPACE, KEY_UP}), 1);
    EXPECT_EQ(s.p1.score, 10);
    // The rest of the tick ran: the ball was placed and served, the paddles
    // moved.
    EXPECT_FALSE(s.p2_serving);
    EXPECT_EQ(s.ball.dx, 5);
    EXPECT_EQ(s.p2.y, 196);
    EXPECT_EQ(cue_log.cues(), (std::vector<Cue>{Cue::point, Cue::pause}));

    MatchState t = ball_in_play(5, 300, -5, 5);
    t.p2.score = 9;
    EXPECT_EQ(tick(t, f), 2);
    EXPECT_EQ(t.p2.score, 10);

    MatchState u = ball_in_play(5, 300, -5, 5);
    u.p2.score = 8;
    EXPECT_EQ(tick(u, f), 0);
    EXPECT_EQ(tick(u, f), 0) << "a held ball scores nothing";
}

TEST(Match, WinnerTexts) {
    EXPECT_STREQ(winner_text(1), "Wygral gracz 1!");
    EXPECT_STREQ(winner_text(2), "Wygral gracz 2!");
}

TEST(Match, EachPaddleReadsItsOwnImageSize) {
    // Player 1's paddle 20x80, player 2's 20x60: every rule that reads a
    // paddle's size reads its own player's.
    Fixture f;
    resize_image(f.assets.paddle2, 20, 60);
    MatchState held = held_by_player_two();
    tick(held, f);
    EXPECT_EQ(held.ball.y, 200 + 60 / 2 - 10) << "player 2's held ball at its own centre";
    tick(held, f, {KEY_DOWN});
    EXPECT_EQ(held.ball.y, 220);

    MatchState low = ball_in_play(300, 240, 0, 0);
    low.p2.y = 416;
    tick(low, f, {KEY_DOWN});
    EXPECT_EQ(low.p2.y, 420) << "player 2's bottom limit is 480 - 60";
    tick(low, f, {KEY_DOWN});
    EXPECT_EQ(low.p2.y, 420);

    // The ball's top edge at 262 lies below player 2's 60 rows (200..260)
    // but would be inside 80 rows: no hit.
    MatchState below = ball_in_play(600, 262, 5, 0);
    tick(below, f);
    EXPECT_EQ(below.ball.dx, 5) << "player 2's own height decides the hit";
    EXPECT_TRUE(cue_log.events.empty());
    // Player 1's paddle keeps its 80 rows: a ball at 262 meets it.
    MatchState left = ball_in_play(30, 262, -5, 0);
    tick(left, f);
    EXPECT_EQ(left.ball.dx, 5);
    EXPECT_EQ(cue_log.cues(), std::vector<Cue>{Cue::hit});
}

TEST(Match, NoHitCueForTheHoldingPlayerOnEitherSide) {
    // A ball 20 pixels wide held at 595 reaches into player 2's paddle
    // (its right edge at 615): it touches on every tick, silently, as the
    // held ball at player 1's paddle does.
    Fixture f;
    resize_image(f.assets.ball, 20, 15);
    MatchState s = held_by_player_two();
    for (int i = 0; i < 5; ++i) {
        tick(s, f);
        tick(s, f, {KEY_UP});
    }
    EXPECT_TRUE(cue_log.events.empty()) << "player 2 holds the ball";
    tick(s, f, {KEY_SPACE});
    EXPECT_EQ(cue_log.cues(), std::vector<Cue>{Cue::hit}) << "once served, the touch is a hit";
}
