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

struct PersonModel {
    const char* name;
    int reaction_ticks;      // what they act on is what they saw this long ago
    int misjudged_per_mille; // flights judged badly wrong, out of a thousand
    int stop_off_px;         // they stop the paddle once it is this near where they aim
    // By the arcade rules: they meet the ball on the second segment from
    // one end of the paddle, sending it away from the other paddle.
    bool aims = false;
};

// The ladder the levels are measured against, from a child to an expert.
inline constexpr int LADDER_RUNGS = 7;
extern const PersonModel LADDER[LADDER_RUNGS];

// How far off their judgement of a flight is, per tick it still has to go
// (the spread of a normal error): a ball seen a second away is judged within
// about this times 100 pixels.
inline constexpr double JUDGEMENT_PX_PER_TICK = 1.2;
inline constexpr int REPLAN_TICKS = 10; // they look again every 100 ms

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
};

void init_person(ModelledPerson& person, const PersonModel& model, int side, uint64_t seed);
PlayerInput person_decide(ModelledPerson& person, const MatchState& state,
                          const GameAssets& assets);
