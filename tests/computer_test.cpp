#include "computer.h"
#include "match.h"
#include "support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

// Two matches side by side, one played through key[] as a person plays,
// one through input records: the same inputs give the same match.
TEST(Computer, InputRecordsDriveTheRulesExactlyAsTheKeysDo) {
    Fixture f;
    MatchState by_keys{}, by_records{};
    init_match(by_keys);
    init_match(by_records);
    std::mt19937 random(7);
    std::bernoulli_distribution pressed(0.3);
    for (int t = 0; t < 20000; ++t) {
        const PlayerInput p1{pressed(random), pressed(random), pressed(random)};
        const PlayerInput p2{pressed(random), pressed(random), pressed(random)};
        release_all_keys();
        key[KEY_W] = p1.up, key[KEY_S] = p1.down, key[KEY_F] = p1.serve;
        key[KEY_UP] = p2.up, key[KEY_DOWN] = p2.down, key[KEY_SPACE] = p2.serve;
        const int w1 = play_tick(by_keys, f.assets);
        release_all_keys();
        const int w2 = play_tick(by_records, f.assets, TickInput{&p1, &p2});
        ASSERT_EQ(w1, w2) << "tick " << t;
        ASSERT_EQ(0, std::memcmp(&by_keys, &by_records, sizeof by_keys)) << "tick " << t;
        if (w1 != 0) {
            init_match(by_keys);
            init_match(by_records);
        }
    }
    EXPECT_GT(by_keys.p1.score + by_keys.p2.score + by_keys.ball.x, 0);
}

TEST(Computer, PredictsWhereTheBallMeetsItsEdge) {
    Fixture f;
    MatchState s{};
    init_match(s);
    struct Row {
        const char* name;
        Ball ball;
        int side;
        Arrival expected;
    };
    const Row rows[] = {
        {"straight to the right", {300, 100, 5, 5}, 2, {400, 60}},
        // Past 465 on tick 34 (y 470), then 26 ticks back up.
        {"off the bottom wall", {300, 300, 5, 5}, 2, {340, 60}},
        // Past 0 on tick 5 (y -5), then 49 ticks down; the left edge is x 30.
        {"off the top wall, to the left", {300, 20, -5, -5}, 1, {240, 54}},
        {"into the bottom corner", {560, 460, 5, 5}, 2, {440, 8}},
        {"already at the edge", {600, 200, 5, -5}, 2, {200, 0}},
        {"moving away", {300, 200, -5, 5}, 2, {200, -1}},
    };
    for (const Row& r : rows) {
        const Arrival a = predict_arrival(r.ball, r.side, s, f.assets);
        EXPECT_EQ(a.y, r.expected.y) << r.name;
        EXPECT_EQ(a.ticks, r.expected.ticks) << r.name;
    }
}

// Ticks until the computer holding the ball presses its serve key.
static int serve_pause(uint64_t seed, const Fixture& f) {
    ComputerPlayer cpu;
    init_computer(cpu, 1, Level::normal, seed);
    MatchState s{};
    init_match(s);
    for (int t = 1; t < 1000; ++t) {
        if (computer_decide(cpu, s, f.assets).serve) {
            return t;
        }
    }
    return -1;
}

TEST(Computer, ServesAfterAPauseAPersonWouldTake) {
    Fixture f;
    int shortest = 1000, longest = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        const int t = serve_pause(seed, f);
        shortest = std::min(shortest, t);
        longest = std::max(longest, t);
    }
    EXPECT_GE(shortest, SERVE_PAUSE_MIN_TICKS);
    EXPECT_LE(longest, SERVE_PAUSE_MAX_TICKS);
    EXPECT_GT(longest - shortest, 50) << "the pause varies";
    EXPECT_EQ(serve_pause(42, f), serve_pause(42, f)) << "a seed gives the same play";
}

TEST(Computer, MovesToMeetTheBallAndGivesUpOnOneItCannotReach) {
    Fixture f;
    struct Row {
        const char* name;
        Level level;
        int paddle_y;
        Ball ball;
        bool moves; // after its reaction time
    };
    const Row rows[] = {
        // The ball meets the right edge at y 400 in 60 ticks: plenty of time.
        {"reachable, easy", Level::easy, 200, {300, 100, 5, 5}, true},
        {"reachable, hard", Level::hard, 200, {300, 100, 5, 5}, true},
        // At y 440 in 8 ticks, the paddle 400 pixels away: out of reach.
        {"out of reach, easy gives up", Level::easy, 0, {560, 460, 5, 5}, false},
        {"out of reach, hard chases", Level::hard, 0, {560, 460, 5, 5}, true},
    };
    for (const Row& r : rows) {
        ComputerPlayer cpu;
        init_computer(cpu, 2, r.level, 3);
        cpu.traits.reaction_ticks = 0; // only the reach is under test here
        cpu.traits.aim_error_px = 0;
        MatchState s{};
        init_match(s);
        s.p1_serving = false;
        s.p2.y = r.paddle_y;
        s.ball = r.ball;
        const PlayerInput in = computer_decide(cpu, s, f.assets);
        EXPECT_EQ(in.down, r.moves) << r.name;
        EXPECT_FALSE(in.up) << r.name;
        EXPECT_FALSE(in.serve) << r.name;
    }
}
