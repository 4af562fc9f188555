#pragma once

// The computer player: each tick it decides which of its three controls
// (up, down, serve) are down, and the rules read them as they read a
// person's keys. It sees the match state as a person sees the screen.
#include "game.h"
#include "match.h"
#include "reach_learning.h"

#include <cstdint>

// automatic: the computer plays as well as the person it plays against,
// adjusting between points, from far below easy to far above master. The
// numbers are the ones recordings hold: master came last.
enum class Level { easy, normal, hard, automatic, master };

// What makes one level play better than another. Its misses come from what
// limits a person: a reaction time, a reach (the paddle's one speed), a
// flight read wrong now and then, an aim a little off.
struct LevelTraits {
    int reaction_ticks;    // after the ball turns toward it, before it moves; and
                           // how late it sees the other paddle
    int aim_error_px;      // the largest aim error of a flight, drawn per flight
    int misread_per_mille; // flights read badly wrong, out of a thousand
    int chase_past_ticks;  // how long it chases a ball it can no longer reach
    // The arcade rules only: how many returns of a thousand it places where
    // the other side is not, and how many pixels past what its aim surely
    // hits (its aim error, the dead zone and a step) it dares to go toward
    // an end of its paddle for it.
    int places_per_mille = 0;
    int dares_px = 0;
};
LevelTraits level_traits(Level level);

// The same level by the arcade rules, where speed and steep returns make
// misses of their own: master is steadier there, so that it is still an
// even match for an expert. The other levels are the classic ones.
LevelTraits level_traits(Level level, Rules rules);

// How an automatic computer's play is spread: 0 misses most flights sent to
// it (a child's match), SKILL_MAX plays as an expert does and still misses
// now and then; the fixed levels lie in between, and the traits between two
// of them between theirs.
inline constexpr int SKILL_MAX = 1000;
LevelTraits traits_at_skill(int skill, Rules rules = Rules::classic);
// By the classic rules a paddle cannot make anyone miss, so two sides that
// both miss once in a hundred flights need half an hour for a match. Auto
// there plays no better than the steadiest skill at which at most
// AUTO_LONG_MATCHES_PERCENT of the person's matches would run past ten
// minutes of play, from what it has learnt of their misses (per mille of
// the flights sent to them): the steadier the person, the more the
// computer must miss for the match to end, and the steadiest people win
// most of their matches. By the arcade rules it goes all the way.
inline constexpr int AUTO_LONG_MATCHES_PERCENT = 5;
int auto_top_skill(int person_misses_per_mille, Rules rules);
// The estimate behind it: the share of matches past ten minutes of play
// between a person and a computer that miss these shares of the flights
// toward them.
double share_of_long_matches(double person_misses, double computer_misses);
int skill_of_level(Level level); // where a fixed level lies on that scale

// What auto has learnt of one person over the matches before this one: the
// flights it sent toward them and how many of those they missed. Kept to
// the last AUTO_MEMORY_MAX_FLIGHTS or so, so that it follows a player who
// gets better.
struct AutoMemory {
    int misses = 0;
    int flights = 0;
    ReachLearnt reach{}; // the arcade rules only: how far they reach
};
inline constexpr int AUTO_MEMORY_MAX_FLIGHTS = 400;
// A memory as it may be read from anywhere: counts out of range make none.
AutoMemory checked_memory(int misses, int flights);
// Where that scale puts a person from what auto has learnt of them by
// these rules: the skill that misses as often as they do; the middle for
// one it has never seen.
int person_skill(const AutoMemory& learnt, Rules rules);

// More than any level's reaction, and the ticks over which it sees the
// other paddle move.
inline constexpr int OTHER_SEEN_TICKS = 64;

struct ComputerPlayer {
    int side = 2; // 1 plays the left paddle, 2 the right
    Level level = Level::normal;
    Rules rules = Rules::classic; // of the match it plays, taken at its first decision
    LevelTraits traits{};
    bool adapts = false;         // automatic: the skill follows how the points go
    int skill = 0;               // automatic only, 0 to SKILL_MAX
    AutoMemory learnt{};         // automatic: what it started this match from
    int scores_seen[2] = {0, 0}; // automatic: its own and the other side's
    int flights_sent = 0;        // automatic: toward the other side, this match
    int ticks_played = 0;        // automatic: of this match, a decision a tick
    int learnt_skill = 0;        // automatic: what it learnt at the last point, before its pace
    bool ball_was_on_my_side = false;
    // Master and auto by the arcade rules: what they learn of how far the
    // other side reaches (auto starts from what it kept).
    bool learns_reach = false;
    ReachLearnt reach{};
    ReachWatch reach_watch{};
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
    // The arcade rules: the other paddle's top, tick by tick, as it saw it
    // (it reads it a reaction late), and the return it plans this flight.
    int other_seen[OTHER_SEEN_TICKS] = {};
    int ticks_seen = 0;
    bool places = false;  // it places this flight's return
    bool planned = false; // and has found a return it can reach and hit
    int arrival_x = 0, arrival_y = 0;
    int aim_met = 0;          // where on its paddle it meets the ball, px below the top
    int look_again_ticks = 0; // before it weighs its return again
};

// `learnt` is what an automatic computer knows of the person already (none
// for a new one); the other levels take no notice of it.
// The computers' seed when none is given: a match need not repeat itself.
uint64_t seed_from_clock();

void init_computer(ComputerPlayer& cpu, int side, Level level, uint64_t seed,
                   AutoMemory learnt = {});

// The rules the computer's match is played by: its traits (and auto's
// scale) for them. A computer not told plays by its match's from its first
// decision on.
void computer_plays_by(ComputerPlayer& cpu, Rules rules);

// What an automatic computer knows of the person after this match so far:
// what it started from and this match's flights, within the bound.
AutoMemory what_auto_learnt(const ComputerPlayer& cpu);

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

// A flight read badly wrong is aimed at least this far off (and at most
// MISREAD_MAX_PX): too far for the paddle's 80 pixels and the ball's 15 to
// meet, and farther than any level's aim error.
inline constexpr int MISREAD_MIN_PX = 70;

// A serve pause drawn per serve, as a person takes: 0.5 to 1.5 s.
inline constexpr int SERVE_PAUSE_MIN_TICKS = 50;
inline constexpr int SERVE_PAUSE_MAX_TICKS = 150;
