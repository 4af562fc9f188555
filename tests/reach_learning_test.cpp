// What master and auto learn of how far the other side reaches by the
// arcade rules, and how they place the ball by it.
#include "arcade.h"
#include "auto_memory_file.h"
#include "computer.h"
#include "match.h"
#include "modelled_person.h"
#include "reach_learning.h"
#include "return_aim.h"
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// What a few flights teach, one after another: a return from farther than
// the reach moves it out there, a miss from nearer takes a quarter of the
// way back, a miss from beyond it or a return from within changes nothing.
TEST(ReachLearning, AReturnFromFartherMovesTheReachOutAndAMissFromNearerTakesSomeBack) {
    struct Step {
        const char* what;
        int distance;
        bool returned;
        int reach_after;
    };
    const Step steps[] = {
        {"the first flight, returned: all it knows", 100, true, 100},
        {"returned from within: nothing new", 60, true, 100},
        {"returned from farther: that far", 160, true, 160},
        {"missed from beyond: as expected", 200, false, 160},
        {"missed from nearer: a quarter of the way back", 80, false, 140},
        {"missed from right by the paddle", 0, false, 105},
    };
    ReachLearnt learnt;
    for (const Step& step : steps) {
        learn_flight(learnt, 12, step.distance, step.returned);
        EXPECT_EQ(learnt.reach_px[12 - REACH_FIRST_SPEED], step.reach_after) << step.what;
    }
    EXPECT_EQ(learnt.flights[12 - REACH_FIRST_SPEED], 6);
    EXPECT_EQ(learnt.flights[0], 0) << "the other speeds are not touched";
    // Unseen, a speed's reach is what an expert's reaction leaves of the
    // flight; seen, what was seen weighs with it.
    EXPECT_EQ(reach_at(ReachLearnt{}, 8, 60, 4), 4 * (60 - REACH_PRIOR_REACTION_TICKS));
    EXPECT_EQ(reach_at(learnt, 12, 48, 4), (4 * (48 - 15) * 3 + 105 * 6) / 9);
    // A reaction of 30 ticks seen often enough takes the place of the prior.
    ReachLearnt slow;
    for (int i = 0; i < 40; ++i) {
        learn_reaction(slow, 30);
    }
    EXPECT_EQ(slow.reaction_tenths, 300);
    EXPECT_EQ(reach_at(slow, 8, 60, 4), 4 * 30);
    learn_reaction(slow, -1);
    learn_reaction(slow, REACTION_MAX_TICKS + 1);
    EXPECT_EQ(slow.reaction_tenths, 300) << "what is no reaction is not counted";
}

struct Placements {
    ReachLearnt learnt;
    long placed = 0;
    long steepness = 0; // the returns' vertical speeds, summed
};

// Master against a modelled person by the arcade rules, for some matches:
// what it learnt of them, and how steeply it sent the returns it placed.
Placements master_against(const PersonModel& model, const Fixture& f, bool learns) {
    Placements out;
    for (int m = 0; m < 6; ++m) {
        ModelledPerson person;
        init_person(person, model, 1, 300 + static_cast<uint64_t>(m));
        ComputerPlayer cpu;
        init_computer(cpu, 2, Level::master, 400 + static_cast<uint64_t>(m));
        cpu.learns_reach = learns;
        MatchState s{};
        init_match(s, Rules::arcade);
        TickEvents silent;
        for (int t = 0; t < 60000; ++t) {
            const PlayerInput p1 = person_decide(person, s, f.assets);
            const PlayerInput p2 = computer_decide(cpu, s, f.assets);
            const bool placed = cpu.places && cpu.planned;
            const int dx_before = s.ball.dx;
            TickInput input{&p1, &p2};
            input.silent = &silent;
            const int winner = play_tick(s, f.assets, input);
            if (dx_before > 0 && s.ball.dx < 0 && placed) {
                ++out.placed;
                out.steepness += std::abs(s.ball.dy);
            }
            if (winner != 0) {
                break;
            }
        }
        out.learnt = cpu.reach;
    }
    return out;
}

// Two people who differ only in how quickly they react: master learns the
// slower one's shorter reach and their later start, and places the ball
// differently for them. A flatter return already beats the slower one's
// reach, so it dares less near its paddle's ends: their balls fly flatter,
// nearer where they stand.
TEST(ReachLearning, TwoPeopleWhoDifferOnlyInReactionArePlacedDifferently) {
    Fixture f;
    const PersonModel quick{"quick", 15, 10, 2};
    const PersonModel slow{"slow", 35, 10, 2};
    const Placements q = master_against(quick, f, true);
    const Placements l = master_against(slow, f, true);
    ASSERT_GT(q.placed, 100);
    ASSERT_GT(l.placed, 100);
    EXPECT_GT(l.learnt.reaction_tenths, q.learnt.reaction_tenths + 100)
        << "the slower one starts later";
    for (const int speed : {8, 9}) {
        const int i = speed - REACH_FIRST_SPEED;
        ASSERT_GT(l.learnt.flights[i], 0) << speed;
        EXPECT_LT(reach_at(l.learnt, speed, 60, 4), reach_at(q.learnt, speed, 60, 4)) << speed;
    }
    const auto steepness = [](const Placements& p) {
        return double(p.steepness) / double(std::max(1L, p.placed));
    };
    EXPECT_LT(steepness(l) + 0.2, steepness(q)) << "the slower one's placed balls fly flatter";
    // Where each stood already makes some of that difference; the learning
    // makes more of it (0.76 of a pixel a tick, against 0.47 without).
    const double without =
        steepness(master_against(quick, f, false)) - steepness(master_against(slow, f, false));
    EXPECT_GT(steepness(q) - steepness(l), without + 0.15);
}

// What auto learnt of the reach is kept beside auto-level.ini, in a file
// of its own, and read back whole; what makes no sense in it is unknown.
TEST(ReachLearning, TheReachIsKeptInAFileOfItsOwnAndReadBack) {
    AutoMemories all{};
    ReachLearnt& r = all.arcade_by_person_side[1].reach;
    learn_flight(r, 9, 120, true);
    learn_flight(r, 9, 40, false);
    learn_reaction(r, 18);
    const std::string text = auto_reach_text(all);
    AutoMemories back{};
    parse_auto_reach(text.data(), text.size(), back);
    const ReachLearnt& b = back.arcade_by_person_side[1].reach;
    EXPECT_EQ(b.reach_px[4], r.reach_px[4]);
    EXPECT_EQ(b.flights[4], 2);
    EXPECT_EQ(b.reaction_tenths, 180);
    EXPECT_EQ(b.reactions, 1);
    EXPECT_TRUE(reach_is_empty(back.arcade_by_person_side[0].reach));
    EXPECT_EQ(text.find("[arcade_left]"), std::string::npos) << "nothing learnt, nothing written";

    const char damaged[] = "[arcade_right]\nreaction_tenths = 99999\nreactions = 3\n"
                           "px_at_9 = 900\nflights_at_9 = 4\npx_at_13 = 5\nflights_at_13 = 1\n"
                           "px_at_7 = 30\nflights_at_7 = 2\n";
    AutoMemories odd{};
    parse_auto_reach(damaged, sizeof damaged - 1, odd);
    const ReachLearnt& o = odd.arcade_by_person_side[1].reach;
    EXPECT_EQ(o.reactions, 0) << "a reaction past any person's is unknown";
    EXPECT_EQ(o.flights[4], 0) << "a reach past the field is unknown";
    EXPECT_EQ(o.reach_px[2], 30);
    EXPECT_EQ(o.flights[2], 2);
}

// Auto's reach is kept for the next run beside what it kept before, and a
// game of today, which rewrites auto-level.ini with only the sections it
// knows, leaves it be.
TEST(ReachLearning, AutoKeepsTheReachForTheNextRunWhereAnOlderGameLeavesIt) {
    StateFolder state;
    AutoMemory arcade{30, 120};
    learn_flight(arcade.reach, 10, 140, true);
    learn_reaction(arcade.reach, 20);
    std::string why;
    ASSERT_TRUE(keep_auto_memory(2, Rules::arcade, arcade, why)) << why;
    ASSERT_TRUE(keep_auto_memory(2, Rules::classic, AutoMemory{5, 80}, why)) << why;
    // What a game of today writes: its own two sections, nothing else.
    {
        std::ofstream today(state.file("auto-level.ini"), std::ios::trunc);
        today << "[arcade_right]\nflights = 120\nmisses = 30\n";
    }
    AutoMemories back = load_auto_memories();
    const AutoMemory& m = memory_of(back, Rules::arcade, 2);
    EXPECT_EQ(m.flights, 120);
    EXPECT_EQ(m.reach.reach_px[10 - REACH_FIRST_SPEED], 140);
    EXPECT_EQ(m.reach.reaction_tenths, 200);
    EXPECT_TRUE(reach_is_empty(memory_of(back, Rules::arcade, 1).reach));
    // And auto starts its next match from it.
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::automatic, 9, m);
    EXPECT_EQ(cpu.reach.reach_px[10 - REACH_FIRST_SPEED], 140);
    EXPECT_EQ(what_auto_learnt(cpu).reach.reactions, 1);
}

// A return placed from what the computer knows of the other side's reach:
// against someone who reaches everything it takes no risk, since nothing
// it could dare would beat them; where only a ball from near an end of its
// paddle beats their reach, it dares it.
TEST(ReachLearning, ItDaresAnEndOfItsPaddleOnlyWhereThatBeatsTheReach) {
    Fixture f;
    const int h = f.assets.paddle2->h, ball_h = f.assets.ball->h;
    ReturnSituation s{};
    s.side = 2;
    s.ball_x = 600;
    s.ball_y = 150; // sent down, the steepest return lands farthest from the other paddle
    s.ticks_to_hit = 30;
    s.returns_before = 20; // the top speed
    s.my_y = 110;
    s.my_step = 4;
    s.sure_margin_px = 22;
    s.margin_px = 3;
    s.other = OtherPaddleSeen{0, 0, 0, 1};
    s.other_x = 10;
    s.other_step = 4;
    const auto sure = [&](int met) {
        const int segment = arcade_segment(met, h);
        return segment_aim_point(segment, h, ball_h, s.sure_margin_px) >= 0;
    };
    s.other_reach_px = 400;
    const int against_all = choose_return(s, f.assets);
    ASSERT_GE(against_all, 0);
    EXPECT_TRUE(sure(against_all)) << "met " << against_all;
    // The reach that the steepest sure return just fails to beat.
    int sure_most = 0;
    for (int segment = 0; segment < ARCADE_SEGMENTS; ++segment) {
        if (segment_aim_point(segment, h, ball_h, s.sure_margin_px) >= 0) {
            s.other_reach_px = 0;
            sure_most = std::max(sure_most, 4 * beyond_reach_ticks(s, f.assets, segment));
        }
    }
    s.other_reach_px = sure_most;
    const int dared = choose_return(s, f.assets);
    ASSERT_GE(dared, 0);
    EXPECT_FALSE(sure(dared)) << "met " << dared;
    EXPECT_GT(beyond_reach_ticks(s, f.assets, arcade_segment(dared, h)), 0);
}

} // namespace
