// The computer's placed returns by the arcade rules, and auto's ceiling by
// the classic ones.
#include "arcade.h"
#include "computer.h"
#include "match.h"
#include "return_aim.h"
#include "support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

const PlayerInput NO_KEYS{false, false, false};

// A master on the right that places every return, its aim off by at most
// `aim_error_px`, and never misreads.
ComputerPlayer placing_master(int aim_error_px, uint64_t seed) {
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::master, seed);
    computer_plays_by(cpu, Rules::arcade);
    cpu.traits.aim_error_px = aim_error_px;
    cpu.traits.misread_per_mille = 0;
    cpu.traits.places_per_mille = 1000;
    return cpu;
}

struct Meeting {
    bool planned = false; // a return it could reach and hit
    bool hit = false;
    int planned_met = 0; // where it planned to meet the ball, px below its top
    int met = 0;         // where it did
    int return_dy = 0;
    MatchState after{}; // the tick of the hit
};

// The computer on the right plays the flight out, the left paddle standing
// still, until it returns the ball or misses it.
Meeting play_to_the_hit(ComputerPlayer& cpu, MatchState s, const Fixture& f) {
    Meeting m;
    TickEvents silent;
    for (int t = 0; t < 400; ++t) {
        const PlayerInput right = computer_decide(cpu, s, f.assets);
        TickInput in{&NO_KEYS, &right};
        in.silent = &silent;
        const int planned = cpu.aim_met;
        m.planned = cpu.planned;
        play_tick(s, f.assets, in);
        if (silent.points > 0) {
            return m;
        }
        if (s.ball.dx < 0) {
            m.hit = true;
            m.planned_met = planned;
            m.met = s.ball.y + f.assets.ball->h / 2 - s.p2.y;
            m.return_dy = s.ball.dy;
            m.after = s;
            return m;
        }
    }
    return m;
}

} // namespace

// The aim held against the rules: wherever it plans to meet the ball, over
// every segment, at the rally's speeds and through the walls' turns, it
// meets it there within what its aim error, the dead zone and a step
// allow; with no aim error, on the very segment it chose.
TEST(ComputerAim, MeetsTheBallWhereItPlannedWithinItsAimsTolerance) {
    Fixture f;
    struct Row {
        const char* name;
        int speed;
        int y, dy; // the ball at x 150
    };
    const Row rows[] = {
        {"straight, at the serve's speed", 5, 200, 1},
        {"straight, mid-rally", 9, 260, -2},
        {"straight, at the ceiling", 12, 230, 1},
        {"off the top wall", 9, 60, -4},
        {"off the top wall, at the ceiling", 12, 40, -6},
        {"off the bottom wall", 9, 400, 4},
        {"off the bottom wall, at the ceiling", 12, 420, 6},
    };
    std::set<int> segments_met;
    for (const int aim_error : {0, 10}) {
        for (const Row& r : rows) {
            int hits = 0, planned = 0;
            // The other paddle in each of its places, the computer's own
            // paddle starting anywhere: each calls for another return.
            for (int other_y = 0; other_y <= 400; other_y += 50) {
                for (int my_y = 40; my_y <= 360; my_y += 80) {
                    SCOPED_TRACE(testing::Message()
                                 << r.name << ", aim error " << aim_error
                                 << ", the other paddle at " << other_y << ", its own at " << my_y);
                    ComputerPlayer cpu = placing_master(aim_error, 7 + other_y + my_y);
                    MatchState s = arcade_in_play(150, r.y, r.speed, r.dy, 13);
                    s.p1.y = other_y;
                    s.p2.y = my_y;
                    const Meeting m = play_to_the_hit(cpu, s, f);
                    if (!m.planned) {
                        continue; // no return it could reach: it just chases the ball
                    }
                    ++planned;
                    if (!m.hit) {
                        EXPECT_NE(aim_error, 0) << "a sure aim meets every ball it plans for";
                        continue;
                    }
                    ++hits;
                    EXPECT_LE(std::abs(m.met - m.planned_met), aim_error + 3 + 4);
                    if (aim_error == 0) {
                        const int segment = arcade_segment(m.planned_met, f.assets.paddle2->h);
                        EXPECT_EQ(m.return_dy, ARCADE_SEGMENT_DY[segment]);
                        segments_met.insert(segment);
                    }
                }
            }
            EXPECT_GE(hits * 10, planned * 9) << r.name << ": it plans only what it can hit";
            EXPECT_GT(planned, 0) << r.name;
        }
    }
    EXPECT_EQ(segments_met.size(), static_cast<size_t>(ARCADE_SEGMENTS))
        << "every segment is chosen somewhere";
}

// It sends the ball where the other paddle is not: against a paddle that
// stands still wherever it stands, a placed return passes it and wins the
// point, where the same computer not placing its returns sends many of
// them back onto the paddle.
TEST(ComputerAim, APlacedReturnPassesAPaddleThatStandsStill) {
    Fixture f;
    int unplaced_kept = 0;
    for (const int other_y : {0, 100, 200, 300, 400}) {
        for (const int ball_y : {150, 250, 320}) {
            for (const bool places : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "the other paddle at " << other_y << ", the ball at " << ball_y
                             << (places ? ", placed" : ", not placed"));
                ComputerPlayer cpu = placing_master(0, 3);
                cpu.traits.places_per_mille = places ? 1000 : 0;
                MatchState s = arcade_in_play(200, ball_y, 10, 1, 12);
                s.p1.y = other_y;
                const Meeting m = play_to_the_hit(cpu, s, f);
                ASSERT_TRUE(m.hit);
                // The return played out to the left paddle's edge.
                MatchState after = m.after;
                TickEvents silent;
                TickInput in{&NO_KEYS, &NO_KEYS};
                in.silent = &silent;
                bool turned_back = false;
                for (int t = 0; t < 200 && silent.points == 0 && !turned_back; ++t) {
                    play_tick(after, f.assets, in);
                    turned_back = after.ball.dx > 0;
                }
                if (places) {
                    EXPECT_FALSE(turned_back) << "the still paddle reached it";
                    EXPECT_EQ(after.p2.score, 1);
                } else {
                    unplaced_kept += turned_back;
                }
            }
        }
    }
    EXPECT_GE(unplaced_kept, 3) << "returns not placed go back onto a still paddle";
}

// It reads the other paddle as a person sees the screen, a reaction late:
// two flights the same but for where the other paddle went in the last
// reaction ticks are played the same, tick for tick; what it saw before
// that changes where it places the ball.
TEST(ComputerAim, ReadsTheOtherPaddleNoEarlierThanItsReactionAllows) {
    Fixture f;
    const int reaction = level_traits(Level::master, Rules::arcade).reaction_ticks;
    ASSERT_GT(reaction, 0);
    struct Run {
        std::vector<int> planned;
        std::vector<bool> up, down;
    };
    // The other paddle at the top until `moves_at`, then at the bottom.
    auto run = [&](int moves_at) {
        Run out;
        ComputerPlayer cpu = placing_master(0, 5);
        MatchState s = arcade_in_play(100, 240, 9, 1, 10);
        s.p1.y = 0;
        for (int t = 0; t < 50; ++t) {
            s.p1.y = t < moves_at ? 0 : 400;
            const PlayerInput in = computer_decide(cpu, s, f.assets);
            out.planned.push_back(cpu.aim_met);
            out.up.push_back(in.up);
            out.down.push_back(in.down);
            s.ball.x += s.ball.dx; // the flight alone: nothing here moves but the ball
            s.ball.y += s.ball.dy;
            turn_at_walls(s.ball, s.rules);
        }
        return out;
    };
    const Run still = run(1000);
    // Moves that fall between its looks again, so that a look that came a
    // reaction too early would see them.
    for (const int moves_at : {12, 23, 34}) {
        SCOPED_TRACE(testing::Message() << "the other paddle moves at tick " << moves_at);
        const Run moved = run(moves_at);
        for (int t = 0; t < moves_at + reaction && t < 50; ++t) {
            ASSERT_EQ(moved.planned[t], still.planned[t]) << "tick " << t;
            ASSERT_EQ(moved.up[t], still.up[t]) << "tick " << t;
            ASSERT_EQ(moved.down[t], still.down[t]) << "tick " << t;
        }
    }
    EXPECT_NE(run(10).planned, still.planned) << "what it saw a reaction ago changes its plan";
}

// The arcade walls in closed form agree with the rules stepping the ball
// tick by tick, through every bounce and from past a wall.
TEST(ComputerAim, AFlightsEndInClosedFormIsTheRulesStepByStep) {
    for (int y = -6; y <= 471; y += 7) {
        for (const int dy : ARCADE_SEGMENT_DY) {
            Ball b{0, y, 0, dy};
            for (int ticks = 1; ticks <= 200; ++ticks) {
                b.y += b.dy;
                turn_at_walls(b, Rules::arcade);
                ASSERT_EQ(flown_y(y, dy, ticks), b.y)
                    << "from y " << y << " at " << dy << ", " << ticks << " ticks";
            }
        }
    }
}

// The levels in order by the arcade rules, on a small run: each beats the
// one below it in most matches.
TEST(ComputerAim, TheLevelsStandInOrderByTheArcadeRules) {
    Fixture f;
    const Level order[] = {Level::easy, Level::normal, Level::hard, Level::master};
    for (int i = 0; i + 1 < 4; ++i) {
        int stronger_won = 0;
        const int matches = 12;
        for (int m = 0; m < matches; ++m) {
            ComputerPlayer weaker, stronger;
            const bool stronger_left = m % 2 == 0;
            init_computer(stronger, stronger_left ? 1 : 2, order[i + 1], 100 + m);
            init_computer(weaker, stronger_left ? 2 : 1, order[i], 200 + m);
            ComputerPlayer& left = stronger_left ? stronger : weaker;
            ComputerPlayer& right = stronger_left ? weaker : stronger;
            MatchState s{};
            init_match(s, Rules::arcade);
            TickEvents silent;
            int winner = 0;
            for (int t = 0; t < 200000 && winner == 0; ++t) {
                const PlayerInput a = computer_decide(left, s, f.assets);
                const PlayerInput b = computer_decide(right, s, f.assets);
                TickInput in{&a, &b};
                in.silent = &silent;
                winner = play_tick(s, f.assets, in);
            }
            ASSERT_NE(winner, 0) << "the match ends";
            stronger_won += winner == (stronger_left ? 1 : 2);
        }
        EXPECT_GE(stronger_won * 4, matches * 3)
            << static_cast<int>(order[i + 1]) << " over " << static_cast<int>(order[i]);
    }
}

// Easy seldom places a return, master nearly always; auto's scale by the
// arcade rules runs from a computer that never places one to one that
// places every one, placing more and daring nearer the ends all the way.
TEST(ComputerAim, AutosArcadeScaleCoversThePlacingToo) {
    EXPECT_LE(level_traits(Level::easy, Rules::arcade).places_per_mille, 150);
    EXPECT_GE(level_traits(Level::master, Rules::arcade).places_per_mille, 900);
    EXPECT_EQ(traits_at_skill(0, Rules::arcade).places_per_mille, 0);
    EXPECT_GT(traits_at_skill(SKILL_MAX, Rules::arcade).places_per_mille,
              level_traits(Level::master, Rules::arcade).places_per_mille)
        << "past master it places more often still";
    EXPECT_LT(traits_at_skill(SKILL_MAX, Rules::arcade).reaction_ticks,
              level_traits(Level::master, Rules::arcade).reaction_ticks);
    auto margin = [](const LevelTraits& t) { return t.aim_error_px - t.dares_px; };
    for (int skill = 1; skill <= SKILL_MAX; ++skill) {
        const LevelTraits lower = traits_at_skill(skill - 1, Rules::arcade);
        const LevelTraits t = traits_at_skill(skill, Rules::arcade);
        ASSERT_GE(t.places_per_mille, lower.places_per_mille) << skill;
        ASSERT_LE(margin(t), margin(lower) + 1) << skill; // each trait rounded on its own
        ASSERT_LE(t.reaction_ticks, lower.reaction_ticks) << skill;
    }
    for (Level level : {Level::easy, Level::normal, Level::hard, Level::master}) {
        const LevelTraits a = traits_at_skill(skill_of_level(level), Rules::arcade);
        const LevelTraits b = level_traits(level, Rules::arcade);
        EXPECT_EQ(a.places_per_mille, b.places_per_mille) << static_cast<int>(level);
        EXPECT_EQ(a.dares_px, b.dares_px) << static_cast<int>(level);
        EXPECT_EQ(a.misread_per_mille, b.misread_per_mille) << static_cast<int>(level);
    }
    // The classic rules place nothing: nobody can aim by them.
    EXPECT_EQ(traits_at_skill(SKILL_MAX).places_per_mille, 0);
    EXPECT_EQ(level_traits(Level::master).places_per_mille, 0);
}

// Matches played as the arithmetic has them, flight by flight: each flight
// toward a side missed at that side's rate, FLIGHT seconds a flight and
// SERVE seconds a point. The share past ten minutes.
static double simulated_share_of_long_matches(double a, double b, int matches) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> draw(0, 1);
    int long_ones = 0;
    for (int m = 0; m < matches; ++m) {
        int person = 0, computer = 0, flights = 0;
        bool toward_person = m % 2 == 0;
        while (person < WINNING_SCORE && computer < WINNING_SCORE) {
            ++flights;
            if (draw(random) < (toward_person ? a : b)) {
                (toward_person ? computer : person) += 1;
            }
            toward_person = !toward_person;
        }
        const double seconds = flights * 1.13 + (person + computer) * 1.5;
        long_ones += seconds > 600;
    }
    return double(long_ones) / matches;
}

// By the classic rules auto's ceiling follows the person: the steadier
// they are, the more it must miss for their matches to end, and its
// estimate of how many run past ten minutes agrees with matches played out
// by the same arithmetic.
TEST(ComputerAim, TheClassicCeilingIsTheSteadiestPlayThatStillEndsTheMatch) {
    struct Row {
        const char* name;
        double a, b;
    };
    const Row rows[] = {
        {"a wall against a steady computer", 0.0, 0.07},
        {"two steady sides", 0.03, 0.05},
        {"a practised player and hard", 0.065, 0.062},
        {"two who seldom miss", 0.02, 0.02},
    };
    for (const Row& r : rows) {
        const double estimated = share_of_long_matches(r.a, r.b);
        const double played = simulated_share_of_long_matches(r.a, r.b, 20000);
        EXPECT_NEAR(estimated, played, 0.03) << r.name;
    }
    int last_misses = 1000;
    for (int person = 0; person <= 120; person += 10) {
        SCOPED_TRACE(testing::Message() << "the person misses " << person << " per mille");
        const int top = auto_top_skill(person, Rules::classic);
        const int misses = traits_at_skill(top).misread_per_mille;
        EXPECT_LE(misses, last_misses) << "a less steady person, a steadier ceiling";
        last_misses = misses;
        if (top < SKILL_MAX) {
            EXPECT_LE(100 * share_of_long_matches(person / 1000.0, misses / 1000.0),
                      AUTO_LONG_MATCHES_PERCENT + 0.5);
        }
    }
    // A steady person holds the computer well below master, a practised
    // one not at all.
    EXPECT_LT(auto_top_skill(10, Rules::classic), skill_of_level(Level::master));
    EXPECT_EQ(auto_top_skill(80, Rules::classic), SKILL_MAX);
    EXPECT_EQ(auto_top_skill(0, Rules::arcade), SKILL_MAX);
}
