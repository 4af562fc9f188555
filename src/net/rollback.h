#pragma once

// The network match, run ahead of what is known: each side runs its own
// player's input at once and guesses the other's (the last one it has seen).
// The state before every recent tick is kept; when the other's real input
// for a tick differs from the guess, the state is put back to that tick and
// the ticks since are run again, silently, before the next frame. Nothing
// here touches the network, the clock or the speakers: the caller hands in
// the inputs and plays the cues it is given.
#include "match.h"
#include "net_message.h"

#include <cstdint>

inline constexpr int NET_WINDOW = 128;     // ticks of inputs and states kept
inline constexpr int NET_MAX_AHEAD = 40;   // ticks run past the other's last known input
inline constexpr int LATE_CUE_TICKS = 10;  // a cue a correction finds is played this late, no later
inline constexpr int NET_HASHES = 256;     // confirmed states whose hashes are kept
inline constexpr int CLOCK_SAMPLES = 32;   // of how far apart the two clocks are
inline constexpr int CLOCK_PATIENCE = 25;  // ticks between two waits for the other's clock
inline constexpr int MAX_CLOCK_WAIT = 10;  // ticks let go by at once
inline constexpr int MAX_INPUT_DELAY = 10; // ticks

// Cues one tick gives: points (each with the pause after a point) and hits.
struct TickCues {
    uint8_t points = 0, hits = 0;
    CueVoice point_voice, hit_voice; // what the last of each says (the arcade rules)
};

struct NetFigures {
    long corrections = 0; // times the state was put back
    long ticks_rerun = 0;
    int deepest = 0;       // most ticks run again at once
    double deepest_us = 0; // what that correction cost
    double slowest_us = 0; // the most any correction cost
    long cues_heard = 0;   // of confirmed ticks: cues as the true match gives them
    long cues_wrong = 0;   // played, and the true match has none
    long cues_missing = 0; // the true match has them, never played
    long cues_late = 0;    // found by a correction and played then
    long clock_waits = 0;  // ticks not run to let the other's clock catch up
    long stalls = 0;       // ticks not run for lack of the other's inputs
};

struct Rollback {
    int local_side = 1; // 1: this side plays player 1 (left); 2: player 2
    int input_delay = 0;
    uint32_t ticks = 0;        // ticks run; the state now is before[ticks % NET_WINDOW]
    uint32_t local_known = 0;  // this side's inputs decided for ticks [0, local_known)
    uint32_t remote_known = 0; // the other's inputs received for ticks [0, remote_known)
    uint32_t confirmed = 0;    // ticks [0, confirmed) run with both true inputs
    uint32_t acked = 0;        // the other holds this side's inputs for [0, acked)
    uint8_t local[NET_WINDOW] = {};
    uint8_t remote[NET_WINDOW] = {}; // received, or the guess a tick was run with
    MatchState before[NET_WINDOW] = {};
    uint8_t winner[NET_WINDOW] = {};
    TickCues happened[NET_WINDOW] = {}; // what the tick gave as last run
    TickCues sounded[NET_WINDOW] = {};  // what was played for it
    int64_t first_wrong = -1;           // earliest tick run with a wrong guess
    int64_t won_at = -1;                // the tick that ends the match, as it stands
    uint32_t hashes[NET_HASHES] = {};   // of the state after t confirmed ticks
    bool mismatch = false;              // the two sides' confirmed states differ
    uint32_t mismatch_tick = 0;
    // The clocks: the other's ticks as last heard, and samples of how far
    // this side is ahead of the other, in half ticks.
    uint32_t remote_ticks = 0;
    int clock_samples[CLOCK_SAMPLES] = {};
    int clock_count = 0;
    int clock_patience = 0;
    int clock_debt = 0; // ticks still to let go by
    bool clock_tick_between = false;
    NetFigures figures;
};

void init_rollback(Rollback& rb, int local_side, int input_delay, const MatchState& start);

// The state as it stands after the ticks run, guesses included.
const MatchState& current_state(const Rollback& rb);

// The state after the confirmed ticks: the match as both sides know it.
const MatchState& confirmed_state(const Rollback& rb);

// Whether the next tick may run: the other's inputs are not too far behind
// and no tick has ended the match.
bool can_run_tick(const Rollback& rb);

// Runs the next tick with this side's input (taken input_delay ticks
// later) and the guess of the other's. The cues it gives go to `live`, to be
// played now. Returns what play_tick returned.
int run_next_tick(Rollback& rb, const GameAssets& assets, const PlayerInput& mine, TickCues& live);

// The other's message: its inputs, what it holds of this side's, its clock
// and a hash of a confirmed state. False when it holds nothing usable (a
// stale or out-of-window message, which changes nothing).
bool take_inputs(Rollback& rb, const NetInputs& in);

// After new inputs: the ticks run with a wrong guess run again, the cues the
// correction found recently enough put in `late`. Then the ticks whose both
// inputs are known are confirmed.
void correct(Rollback& rb, const GameAssets& assets, TickCues& late);

// The message that carries this side's inputs the other does not hold yet;
// false when there is no input to send yet.
bool inputs_to_send(const Rollback& rb, NetInputs& out);

// How many ticks this side's clock runs ahead of the other's, from the
// samples heard; true for each tick it should let go by (the whole ticks it
// is ahead, now and then).
double clock_lead(const Rollback& rb);
bool should_wait_for_clock(Rollback& rb);

// A confirmed tick, for a recording: the controls both players gave, the
// state after it and what it returned. t must be below rb.confirmed and not
// older than NET_WINDOW - NET_MAX_AHEAD ticks.
void confirmed_tick(const Rollback& rb, uint32_t t, PlayerInput inputs[2], MatchState& after,
                    int& winner);

// The match's winner once the tick that ends it is confirmed, else 0.
int confirmed_winner(const Rollback& rb);
