// The modelled people of the bench: each variant differs from its rung's
// model in the one way its name says, and in no other.
#include "computer.h"
#include "modelled_person.h"
#include "support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A state with the ball far off on the left, flying right toward player 2,
// whose paddle stands at `paddle_y`.
MatchState flight_toward_the_right(int paddle_y) {
    MatchState s{};
    init_match(s);
    s.p1_serving = s.p2_serving = false;
    s.ball = Ball{40, 200, 6, 3};
    s.p2.y = paddle_y;
    return s;
}

// The ticks (counted from the flight's first) at which the person's plan
// changed, over a flight of `ticks`; the ball stands still in the state
// they see, so that only their judging moves it.
std::vector<int> judged_at(const PersonModel& model, const GameAssets& a, int ticks) {
    ModelledPerson p;
    init_person(p, model, 2, 7);
    const MatchState s = flight_toward_the_right(200);
    std::vector<int> at;
    int last = -100000;
    bool had = false;
    for (int t = 1; t <= ticks; ++t) {
        person_decide(p, s, a);
        if (p.has_plan && (!had || p.target_y != last)) {
            at.push_back(t);
        }
        had = p.has_plan;
        last = p.target_y;
    }
    return at;
}

} // namespace

TEST(ModelledPerson, EachVariantDiffersInItsOneWay) {
    Fixture f;
    const PersonModel rung{"test", 15, 0, 2};
    {
        SCOPED_TRACE("judging: every 100 ms, 50 ms or 150 ms after the reaction");
        const struct {
            PersonVariant variant;
            int every;
        } rows[] = {{PersonVariant::as_rung, 10},
                    {PersonVariant::judges_every_50ms, 5},
                    {PersonVariant::judges_every_150ms, 15}};
        for (const auto& r : rows) {
            const std::vector<int> at = judged_at(variant_of(rung, r.variant), f.assets, 60);
            ASSERT_GE(at.size(), 2u) << variant_name(r.variant);
            EXPECT_EQ(at[0], rung.reaction_ticks + 1) << variant_name(r.variant);
            EXPECT_EQ(at[1] - at[0], r.every) << variant_name(r.variant);
        }
    }
    {
        SCOPED_TRACE("a lapse: a start late by a reaction, never a flight misjudged");
        PersonModel lapsing = variant_of(rung, PersonVariant::lapses_late);
        lapsing.misjudged_per_mille = 1000;
        const std::vector<int> at = judged_at(lapsing, f.assets, 60);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at[0], 2 * rung.reaction_ticks + 1);
        ModelledPerson p;
        init_person(p, lapsing, 2, 3);
        const MatchState s = flight_toward_the_right(200);
        for (int t = 0; t < 40; ++t) {
            person_decide(p, s, f.assets);
        }
        EXPECT_EQ(p.misjudged_by, 0);
    }
    {
        SCOPED_TRACE("between flights: back to the middle, or waiting where it hit");
        MatchState away = flight_toward_the_right(40);
        away.ball.dx = -6; // going to player 1
        for (PersonVariant v : {PersonVariant::as_rung, PersonVariant::waits_where_it_hit}) {
            ModelledPerson p;
            init_person(p, variant_of(rung, v), 2, 5);
            const PlayerInput in = person_decide(p, away, f.assets);
            EXPECT_EQ(in.down, v == PersonVariant::as_rung) << variant_name(v);
        }
    }
    {
        SCOPED_TRACE("judgement: erring with the time to fly, or with the distance");
        // A fast flight across the field: judged early, the rung's error is
        // about 1.2 px a tick still to go; the other's some 1.5 px per 100.
        double off[2] = {0, 0};
        const PersonVariant kinds[2] = {PersonVariant::as_rung, PersonVariant::errs_with_distance};
        for (int k = 0; k < 2; ++k) {
            for (uint64_t seed = 1; seed <= 200; ++seed) {
                ModelledPerson p;
                init_person(p, variant_of(rung, kinds[k]), 2, seed);
                const MatchState s = flight_toward_the_right(200);
                for (int t = 0; t <= rung.reaction_ticks; ++t) {
                    person_decide(p, s, f.assets);
                }
                const Arrival arrival = predict_arrival(s.ball, 2, s, f.assets);
                const int true_target = arrival.y + f.assets.ball->h / 2 - f.assets.paddle2->h / 2;
                off[k] += std::abs(p.target_y - true_target) / 200.0;
            }
        }
        EXPECT_GT(off[0], 40.0) << "the rung's";
        EXPECT_LT(off[1], 15.0) << "the distance's";
    }
}
