#pragma once

// A person at the keyboard, as a model: what limits how well they play is
// how late they see the ball (a reaction time), how well they judge where
// it will arrive (an error that shrinks as it nears), a flight now and then
// misjudged badly (a wall bounce read wrong), and a paddle stopped near
// enough rather than exactly. They play through the rules' own controls,
// like the computer, and read only what is on the screen.
#include "game.h"
#include "match.h"

#include <cstdint>

// How a person may differ from the rung's model, one way at a time, each
// keeping its reaction time and its rate of lapses:
//  - their judgement errs with the distance the ball still has to fly
//    (about 1.5 px per 100 px), with a small bias for each flight and a few
//    pixels of their hand's error in each judgement, where the rung's errs
//    with the time it still has to fly;
//  - a lapse is a start late by a reaction's length, where the rung's is a
//    whole flight misjudged;
//  - between flights they wait where they last met the ball, where the
//    rung's goes back to the middle;
//  - they judge the flight again every 50 ms, or every 150 ms, where the
//    rung's does every 100 ms.
enum class PersonVariant {
    as_rung,
    errs_with_distance,
    lapses_late,
    waits_where_it_hit,
    judges_every_50ms,
    judges_every_150ms
};
inline constexpr int PERSON_VARIANTS = 6;
inline constexpr PersonVariant ALL_VARIANTS[PERSON_VARIANTS] = {
    PersonVariant::as_rung,           PersonVariant::errs_with_distance,
    PersonVariant::lapses_late,       PersonVariant::waits_where_it_hit,
    PersonVariant::judges_every_50ms, PersonVariant::judges_every_150ms};
const char* variant_name(PersonVariant variant);

struct PersonModel {
    const char* name;
    int reaction_ticks;      // what they act on is what they saw this long ago
    int misjudged_per_mille; // flights judged badly wrong (or lapses), out of a thousand
    int stop_off_px;         // they stop the paddle once it is this near where they aim
    // By the arcade rules: they meet the ball on the second segment from
    // one end of the paddle, sending it away from the other paddle.
    bool aims = false;
    PersonVariant variant = PersonVariant::as_rung;
};
inline PersonModel variant_of(PersonModel model, PersonVariant variant) {
    model.variant = variant;
    return model;
}

// The ladder the levels are measured against, from a child to an expert.
inline constexpr int LADDER_RUNGS = 7;
extern const PersonModel LADDER[LADDER_RUNGS];

// How far off their judgement of a flight is, per tick it still has to go
// (the spread of a normal error): a ball seen a second away is judged within
// about this times 100 pixels.
inline constexpr double JUDGEMENT_PX_PER_TICK = 1.2;
inline constexpr int REPLAN_TICKS = 10; // they look again every 100 ms
// The variant that errs with the distance: the spread per pixel still to
// fly, the spread of a flight's own bias, and of the hand's error.
inline constexpr double JUDGEMENT_PX_PER_PX = 0.015;
inline constexpr double FLIGHT_BIAS_PX = 3.0;
inline constexpr double HAND_PX = 2.0;

inline constexpr int SEEN_HISTORY = 128; // ticks of the ball remembered, more than any reaction

struct ModelledPerson {
    PersonModel model{};
    int side = 1;
    uint64_t random = 1;
    Ball seen[SEEN_HISTORY]{}; // the ball as it was, by tick
    int tick = 0;
    int coming_ticks = 0; // since the ball turned toward them
    int serve_wait = 0;
    bool has_plan = false;
    int target_y = 0;
    int misjudged_by = 0; // px, for this flight
    int late_by = 0;      // ticks, for this flight (a lapse, as its variant has them)
    double bias = 0;      // px, for this flight (the variant that errs with the distance)
};

void init_person(ModelledPerson& person, const PersonModel& model, int side, uint64_t seed);
PlayerInput person_decide(ModelledPerson& person, const MatchState& state,
                          const GameAssets& assets);
