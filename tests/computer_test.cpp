#include "auto_pace.h"
#include "computer.h"
#include "match.h"
#include "support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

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

// A computer that never misses: no reaction time, no aim error, no misread.
static ComputerPlayer a_wall(int side) {
    ComputerPlayer wall;
    init_computer(wall, side, Level::hard, 99);
    wall.traits = LevelTraits{0, 0, 0, 1000};
    return wall;
}

struct Rallies {
    int returns = 0; // by the computer under test
    int points = 0;
};

// `cpu` on the right against `left` (a computer, or null: a player who only
// serves), for `matches` or `ticks`; `each_tick` sees the state after every
// tick.
template <typename EachTick>
static Rallies play_against(ComputerPlayer& cpu, ComputerPlayer* left, int matches, int ticks,
                            const Fixture& f, EachTick each_tick) {
    MatchState s{};
    init_match(s);
    TickEvents silent;
    Rallies r;
    int last_dx = 0;
    for (int t = 0; t < ticks; ++t) {
        const PlayerInput p1 =
            left ? computer_decide(*left, s, f.assets) : PlayerInput{false, false, s.p1_serving};
        const PlayerInput p2 = computer_decide(cpu, s, f.assets);
        TickInput input{&p1, &p2};
        input.silent = &silent;
        const int scores = s.p1.score + s.p2.score;
        const int winner = play_tick(s, f.assets, input);
        if (last_dx > 0 && s.ball.dx < 0 && s.ball.x > 320) {
            ++r.returns;
        }
        last_dx = s.ball.dx;
        r.points += s.p1.score + s.p2.score != scores;
        each_tick(s, t);
        if (winner != 0 && --matches == 0) {
            break;
        }
        if (winner != 0) {
            init_match(s);
        }
    }
    return r;
}

// Its misses come from misread flights, which come at any time, not from
// tiring: against a wall, hard returns as many flights a point as its rate
// of misreads gives (one in 16). A demo's computer tires, so that two
// computers' rallies end.
TEST(Computer, HardMissesByMisreadingNotByTiringAndADemoTires) {
    Fixture f;
    for (const bool tiring : {false, true}) {
        ComputerPlayer hard, wall = a_wall(1);
        init_computer(hard, 2, Level::hard, 5);
        if (tiring) {
            let_computer_tire(hard);
        }
        const Rallies r = play_against(hard, &wall, 10, 4000000, f, [](const MatchState&, int) {});
        ASSERT_EQ(r.points, 100) << "tiring " << tiring;
        const double per_point = double(r.returns) / r.points;
        if (tiring) {
            EXPECT_LT(per_point, 12) << "a tiring computer's rallies end";
        } else {
            EXPECT_GT(per_point, 12) << "no tiring";
        }
    }
}

// Automatic: against a wall it ends at the top of its scale (by the classic
// rules, the top that still ends a match), against a player who never
// moves at the bottom, far past easy; it changes
// only as a point is scored, and a seed gives the same play.
TEST(Computer, AutomaticFindsWhoItPlaysAndChangesOnlyBetweenPoints) {
    Fixture f;
    struct Row {
        const char* name;
        bool wall;
        LevelTraits ends_as;
    };
    const Row rows[] = {
        // A person who never misses: the ceiling that still ends a match.
        {"against a wall", true, traits_at_skill(auto_top_skill(0, Rules::classic))},
        {"against a player who never moves", false, traits_at_skill(0)},
    };
    for (const Row& row : rows) {
        std::vector<int> skills[2];
        for (std::vector<int>& seen : skills) {
            ComputerPlayer cpu, wall = a_wall(1);
            init_computer(cpu, 2, Level::automatic, 11);
            int last_skill = cpu.learnt_skill, last_scores = 0, scored_at = -10;
            play_against(
                cpu, row.wall ? &wall : nullptr, 1, 400000, f, [&](const MatchState& s, int t) {
                    if (s.p1.score + s.p2.score != last_scores) {
                        last_scores = s.p1.score + s.p2.score;
                        scored_at = t;
                    }
                    if (cpu.learnt_skill != last_skill) {
                        // It sees the new score in the tick after the point.
                        EXPECT_EQ(t, scored_at + 1) << row.name << ": changed during a rally";
                        last_skill = cpu.learnt_skill;
                    }
                    // What it plays at is that, less its pace alone.
                    EXPECT_LE(cpu.skill, cpu.learnt_skill) << row.name << " at " << t;
                    EXPECT_GE(cpu.skill, std::max(0, cpu.learnt_skill - PACE_MOST_SKILL))
                        << row.name << " at " << t;
                    if (cpu.ticks_played <= PACE_FROM_TICKS) {
                        EXPECT_EQ(cpu.skill, cpu.learnt_skill) << row.name << " at " << t;
                    }
                    seen.push_back(cpu.skill);
                });
            const LevelTraits learnt = traits_at_skill(cpu.learnt_skill);
            EXPECT_EQ(learnt.misread_per_mille, row.ends_as.misread_per_mille) << row.name;
            EXPECT_EQ(learnt.reaction_ticks, row.ends_as.reaction_ticks) << row.name;
        }
        EXPECT_EQ(skills[0], skills[1]) << row.name << ": a seed gives the same play";
    }
}

// The scale auto moves along passes through every fixed level where that
// level lies, reaches far past easy (a computer that misses most flights)
// and past master (an expert's reaction and aim, still misreading now and
// then), and gets better all the way up.
TEST(Computer, AutosScaleRunsFromMissingMostFlightsPastMasterThroughEveryLevel) {
    for (Level level : {Level::easy, Level::normal, Level::hard, Level::master}) {
        const LevelTraits a = traits_at_skill(skill_of_level(level)), b = level_traits(level);
        EXPECT_EQ(a.reaction_ticks, b.reaction_ticks) << static_cast<int>(level);
        EXPECT_EQ(a.aim_error_px, b.aim_error_px) << static_cast<int>(level);
        EXPECT_EQ(a.misread_per_mille, b.misread_per_mille) << static_cast<int>(level);
        EXPECT_EQ(a.chase_past_ticks, b.chase_past_ticks) << static_cast<int>(level);
    }
    EXPECT_GT(traits_at_skill(0).misread_per_mille, 500) << "misses most flights";
    EXPECT_GT(traits_at_skill(SKILL_MAX).misread_per_mille, 0) << "a person can still score";
    EXPECT_LT(traits_at_skill(SKILL_MAX).misread_per_mille,
              level_traits(Level::master).misread_per_mille);
    EXPECT_LT(traits_at_skill(SKILL_MAX).reaction_ticks,
              level_traits(Level::master).reaction_ticks);
    for (int skill = 1; skill <= SKILL_MAX; ++skill) {
        const LevelTraits lower = traits_at_skill(skill - 1), t = traits_at_skill(skill);
        ASSERT_LE(t.misread_per_mille, lower.misread_per_mille) << skill;
        ASSERT_LE(t.reaction_ticks, lower.reaction_ticks) << skill;
        ASSERT_LE(t.aim_error_px, lower.aim_error_px) << skill;
        ASSERT_GE(t.chase_past_ticks, lower.chase_past_ticks) << skill;
    }
    // The order of strength: master above hard.
    EXPECT_LT(level_traits(Level::master).misread_per_mille,
              level_traits(Level::hard).misread_per_mille);
}

// What auto learnt in one match is where the next starts: after a match
// against a player who only serves it starts far below a new player's
// level, after one against a wall far above; a new player (nothing learnt,
// or a memory that makes no sense) starts where it always has; and the same
// seed with the same memory plays the same.
TEST(Computer, AutoStartsTheNextMatchFromWhatItLearntOfThePerson) {
    Fixture f;
    ComputerPlayer fresh;
    init_computer(fresh, 2, Level::automatic, 11);
    struct Row {
        const char* name;
        bool wall;
        bool starts_higher;
    };
    for (const Row& row :
         {Row{"after a wall", true, true}, Row{"after a player who only serves", false, false}}) {
        ComputerPlayer cpu, wall = a_wall(1);
        init_computer(cpu, 2, Level::automatic, 11);
        play_against(cpu, row.wall ? &wall : nullptr, 1, 400000, f, [](const MatchState&, int) {});
        const AutoMemory learnt = what_auto_learnt(cpu);
        EXPECT_GT(learnt.flights, 0) << row.name;
        EXPECT_LE(learnt.flights, AUTO_MEMORY_MAX_FLIGHTS) << row.name;
        EXPECT_LE(learnt.misses, learnt.flights) << row.name;
        ComputerPlayer next;
        init_computer(next, 2, Level::automatic, 12, learnt);
        if (row.starts_higher) {
            EXPECT_GT(next.skill, skill_of_level(Level::hard)) << row.name;
        } else {
            EXPECT_LT(next.skill, skill_of_level(Level::easy)) << row.name;
        }
        EXPECT_EQ(next.learnt.flights, learnt.flights) << row.name;

        // The same seed and memory: the same skill at every tick.
        std::vector<int> skills[2];
        for (std::vector<int>& seen : skills) {
            ComputerPlayer again, other = a_wall(1);
            init_computer(again, 2, Level::automatic, 13, learnt);
            play_against(again, row.wall ? &other : nullptr, 1, 100000, f,
                         [&](const MatchState&, int) { seen.push_back(again.skill); });
        }
        EXPECT_EQ(skills[0], skills[1]) << row.name;
    }
    struct Bad {
        const char* name;
        AutoMemory memory;
    };
    const Bad bad[] = {{"more misses than flights", {5, 4}},
                       {"past the bound", {1, AUTO_MEMORY_MAX_FLIGHTS + 1}},
                       {"negative", {-1, 10}},
                       {"negative flights", {0, -3}}};
    for (const Bad& b : bad) {
        ComputerPlayer cpu;
        init_computer(cpu, 2, Level::automatic, 11, b.memory);
        EXPECT_EQ(cpu.skill, fresh.skill) << b.name;
        EXPECT_EQ(cpu.learnt.flights, 0) << b.name;
    }
    // The fixed levels take no notice of a memory.
    ComputerPlayer hard;
    init_computer(hard, 2, Level::hard, 11, AutoMemory{0, 300});
    EXPECT_EQ(hard.traits.misread_per_mille, level_traits(Level::hard).misread_per_mille);
}

// The memory is kept within its bound by halving, so older matches count
// for less and a player who gets better is followed.
TEST(Computer, WhatAutoLearntStaysWithinItsBound) {
    struct Row {
        const char* name;
        AutoMemory before;
        int misses_now, flights_now;
        AutoMemory after;
    };
    const Row rows[] = {
        {"first match", {0, 0}, 9, 120, {9, 120}},
        {"added up", {9, 120}, 10, 150, {19, 270}},
        {"halved once", {19, 270}, 10, 150, {15, 210}},
        {"a point is a flight missed", {0, 0}, 5, 3, {3, 3}},
        {"halved twice", {200, 400}, 10, 900, {53, 325}},
    };
    for (const Row& r : rows) {
        ComputerPlayer cpu;
        init_computer(cpu, 2, Level::automatic, 1, r.before);
        cpu.scores_seen[0] = r.misses_now;
        cpu.flights_sent = r.flights_now;
        const AutoMemory m = what_auto_learnt(cpu);
        EXPECT_EQ(m.misses, r.after.misses) << r.name;
        EXPECT_EQ(m.flights, r.after.flights) << r.name;
    }
}
