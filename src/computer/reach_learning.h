#pragma once

// By the arcade rules, what the computer learns of the other side as it
// plays: at each speed of the ball, how far from where their paddle stood
// as the ball left the computer they still returned it (a ball they missed
// from nearer takes some of that back), and how long after a return they
// start to move toward where it goes. Master and auto place their returns
// by it, and auto keeps it from one match to the next.
#include "game.h"
#include "match.h"

#include <cstdint>

inline constexpr int REACH_SPEEDS = 8; // the arcade speeds, 5 to 12 pixels a tick
inline constexpr int REACH_FIRST_SPEED = 5;
// The flights counted at each speed, and the reactions, are kept to this:
// a person who gets quicker is followed.
inline constexpr int REACH_MAX_FLIGHTS = 60;
inline constexpr int REACH_MAX_PX = 480;       // farther than any paddle travels in a flight
inline constexpr int REACTION_MAX_TICKS = 100; // a second: slower is not a reaction
// Before it has seen anything: an expert's reaction, 150 ms.
inline constexpr int REACH_PRIOR_REACTION_TICKS = 15;

struct ReachLearnt {
    int reach_px[REACH_SPEEDS] = {}; // farthest they still return from, at each speed
    int flights[REACH_SPEEDS] = {};  // flights seen at each speed (0: reach_px unknown)
    int reaction_tenths = 10 * REACH_PRIOR_REACTION_TICKS; // their mean, in tenths of a tick
    int reactions = 0;                                     // how many it is the mean of
};

// How far a paddle with its top at `paddle_y` must move to touch a ball at
// `ball_y`: 0 where it touches already. The one measure of a reach, learnt
// and weighed alike.
int distance_to_touch(int paddle_y, int paddle_h, int ball_y, int ball_h);

// A memory as it may be read from anywhere: a count or distance out of
// range makes that speed, or the reaction, unknown.
ReachLearnt checked_reach(const ReachLearnt& learnt);
bool reach_is_empty(const ReachLearnt& learnt);

// What it learns from one flight toward them at `speed`, from `distance_px`
// (how far their paddle stood from the ball's line where it arrived), and
// from one reaction.
void learn_flight(ReachLearnt& learnt, int speed, int distance_px, bool returned);
void learn_reaction(ReachLearnt& learnt, int ticks);

// How far they reach at `speed` in a flight of `flight_ticks` to their
// paddle with a paddle of `step` pixels a tick: what they start with, their
// reaction taken out of the flight, worth PRIOR flights, then what was seen
// at that speed.
int reach_at(const ReachLearnt& learnt, int speed, int flight_ticks, int step);

// A flight toward the other side, watched from the computer's return until
// they return it or miss it.
struct ReachWatch {
    bool away = false; // the ball was moving toward them
    bool open = false; // a flight is watched
    int speed = 0;
    int distance_px = 0;
    int toward = 0; // -1 up, 1 down: where their paddle must go; 0 there already
    int last_y = 0; // their paddle's top on the tick before
    int ticks = 0;  // since it left
    bool reacted = false;
    int missed_before = 0; // their misses (the computer's score) as it left
};

// Each tick: `side` is the computer's; `their_misses` its own score.
void watch_reach(ReachWatch& watch, ReachLearnt& learnt, int side, int their_misses,
                 const MatchState& state, const GameAssets& assets);
