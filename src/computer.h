#pragma once

// The computer player: each tick it decides which of its three controls
// (up, down, serve) are down, and the rules read them as they read a
// person's keys. It sees the match state as a person sees the screen.
#include "game.h"
#include "match.h"

#include <cstdint>

// automatic: the computer plays as well as the person it plays against,
// adjusting between points within the range of the fixed levels.
enum class Level { easy, normal, hard, automatic };

// What makes one level play better than another. Its misses come from what
// limits a person: a reaction time, a reach (the paddle's one speed), a
// flight read wrong now and then, an aim a little off.
struct LevelTraits {
    int reaction_ticks;    // after the ball turns toward it, before it moves
    int aim_error_px;      // the largest aim error of a flight, drawn per flight
    int misread_per_mille; // flights read badly wrong, out of a thousand
    int chase_past_ticks;  // how long it chases a ball it can no longer reach
};
LevelTraits level_traits(Level level);

// How an automatic computer's play is spread: 0 plays as easy, SKILL_MAX as
// hard, and the traits in between lie between theirs.
inline constexpr int SKILL_MAX = 1000;
LevelTraits traits_at_skill(int skill);

struct ComputerPlayer {
    int side = 2; // 1 plays the left paddle, 2 the right
    LevelTraits traits{};
    bool adapts = false;         // automatic: the skill follows how the points go
    int skill = 0;               // automatic only, 0 to SKILL_MAX
    int scores_seen[2] = {0, 0}; // automatic: its own and the other side's
    int flights_sent = 0;        // automatic: toward the other side, this match
    bool ball_was_on_my_side = false;
    bool tires = false;  // a demo: its aim worsens with every return of a rally
    uint64_t random = 1; // the player's own generator: a seed gives the same play
    bool was_holding = false;
    bool ball_was_coming = false;
    bool new_rally = true;
    int wait_ticks = 0; // before serving, or before moving to a ball
    int ticks_to_arrive = 0;
    int target_y = 0;     // paddle top it moves to for the coming ball
    int flight_error = 0; // px, drawn as each flight comes toward it
    int returns = 0;      // of this rally
};

void init_computer(ComputerPlayer& cpu, int side, Level level, uint64_t seed);

// For a demo (the computer on both sides): rallies between two computers
// that do not tire could go on for ever; with this each return of a rally
// aims a little worse, so demos end.
void let_computer_tire(ComputerPlayer& cpu);

// This tick's controls.
PlayerInput computer_decide(ComputerPlayer& cpu, const MatchState& state, const GameAssets& assets);

// The ball moves toward the paddle of `side` (1 left, 2 right).
bool ball_coming_toward(const Ball& ball, int side);

// Where a ball in flight meets the paddle edge of `side`, with the wall
// bounces the rules give and no paddle on the way: its y and the ticks it
// takes. A ball moving away from that side never arrives (ticks -1).
struct Arrival {
    int y, ticks;
};
Arrival predict_arrival(const Ball& ball, int side, const MatchState& state,
                        const GameAssets& assets);

// A serve pause drawn per serve, as a person takes: 0.5 to 1.5 s.
inline constexpr int SERVE_PAUSE_MIN_TICKS = 50;
inline constexpr int SERVE_PAUSE_MAX_TICKS = 150;
