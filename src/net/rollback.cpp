// Rollback: the guesses, the corrections and the confirmed match.
#include "rollback.h"

#include <algorithm>
#include <chrono>

static size_t slot(uint32_t t) {
    return t % NET_WINDOW;
}

void init_rollback(Rollback& rb, int local_side, int input_delay, const MatchState& start) {
    rb = Rollback{};
    rb.local_side = local_side;
    rb.input_delay = std::clamp(input_delay, 0, MAX_INPUT_DELAY);
    // The first input_delay ticks of this side play no control: its first
    // input is taken that many ticks later.
    rb.local_known = static_cast<uint32_t>(rb.input_delay);
    rb.before[0] = start;
    rb.hashes[0] = state_hash(start);
}

const MatchState& current_state(const Rollback& rb) {
    return rb.before[slot(rb.ticks)];
}

const MatchState& confirmed_state(const Rollback& rb) {
    return rb.before[slot(rb.confirmed)];
}

bool can_run_tick(const Rollback& rb) {
    return rb.won_at < 0 && rb.ticks < rb.remote_known + NET_MAX_AHEAD && !rb.mismatch;
}

// The other's input for tick t: the one received, or the last one received.
static uint8_t remote_input(const Rollback& rb, uint32_t t) {
    if (t < rb.remote_known) {
        return rb.remote[slot(t)];
    }
    return rb.remote_known > 0 ? rb.remote[slot(rb.remote_known - 1)] : 0;
}

// One tick of the rules, silently, from the state before it; the cues it
// gave are returned, not played.
static int run_tick_at(Rollback& rb, const GameAssets& assets, uint32_t t) {
    rb.remote[slot(t)] = remote_input(rb, t);
    const PlayerInput mine = input_of_bits(rb.local[slot(t)]);
    const PlayerInput theirs = input_of_bits(rb.remote[slot(t)]);
    TickEvents events;
    TickInput input;
    input.p1 = rb.local_side == 1 ? &mine : &theirs;
    input.p2 = rb.local_side == 1 ? &theirs : &mine;
    input.silent = &events;
    MatchState state = rb.before[slot(t)];
    const int won = play_tick(state, assets, input);
    rb.before[slot(t + 1)] = state;
    rb.winner[slot(t)] = static_cast<uint8_t>(won);
    rb.happened[slot(t)] =
        TickCues{static_cast<uint8_t>(events.points), static_cast<uint8_t>(events.hits),
                 events.point_voice, events.hit_voice};
    if (won != 0 && rb.won_at < 0) {
        rb.won_at = t;
    }
    return won;
}

static void confirm(Rollback& rb);

int run_next_tick(Rollback& rb, const GameAssets& assets, const PlayerInput& mine, TickCues& live) {
    rb.local[slot(rb.local_known)] = input_bits(mine);
    ++rb.local_known;
    const uint32_t t = rb.ticks;
    const int won = run_tick_at(rb, assets, t);
    live = rb.happened[slot(t)];
    rb.sounded[slot(t)] = live;
    ++rb.ticks;
    confirm(rb); // the tick, when the other's input for it was already in
    return won;
}

bool take_inputs(Rollback& rb, const NetInputs& in) {
    // The other cannot hold more of this side's inputs than there are;
    // nor run so far from this side that its clock means anything.
    if (in.holds_of_yours <= rb.local_known) {
        rb.acked = std::max(rb.acked, in.holds_of_yours);
    }
    const uint32_t far = 10 * NET_WINDOW;
    if (in.ticks_run < rb.ticks + far && in.ticks_run + far > rb.ticks) {
        if (in.ticks_run > rb.remote_ticks) {
            rb.remote_ticks = in.ticks_run;
        }
        const int mine = static_cast<int>(rb.ticks) - static_cast<int>(rb.remote_ticks);
        rb.clock_samples[rb.clock_count % CLOCK_SAMPLES] = mine - in.ahead;
        ++rb.clock_count;
    }
    // The other's confirmed state, when this side has confirmed it too.
    if (in.confirmed_tick <= rb.confirmed && in.confirmed_tick + NET_HASHES > rb.confirmed &&
        rb.hashes[in.confirmed_tick % NET_HASHES] != in.confirmed_hash && !rb.mismatch) {
        rb.mismatch = true;
        rb.mismatch_tick = in.confirmed_tick;
    }
    // Inputs: only those that continue what is held, and no further than the
    // window can keep while the ticks before them may still be run again.
    if (in.first > rb.remote_known) {
        return false;
    }
    bool took = false;
    const uint32_t limit = std::min(rb.ticks, rb.remote_known) + NET_WINDOW - 1;
    for (int i = 0; i < in.count; ++i) {
        const uint32_t t = in.first + static_cast<uint32_t>(i);
        if (t < rb.remote_known) {
            continue;
        }
        if (t >= limit) {
            break;
        }
        if (t < rb.ticks && rb.remote[slot(t)] != in.bits[i] &&
            (rb.first_wrong < 0 || t < rb.first_wrong)) {
            rb.first_wrong = t;
        }
        rb.remote[slot(t)] = in.bits[i];
        rb.remote_known = t + 1;
        took = true;
    }
    return took;
}

static void add_cues(long& to, const TickCues& c) {
    to += c.points + c.hits;
}

// The cues a has beyond b, saying what a's say.
static TickCues more_in(const TickCues& a, const TickCues& b) {
    return TickCues{static_cast<uint8_t>(a.points > b.points ? a.points - b.points : 0),
                    static_cast<uint8_t>(a.hits > b.hits ? a.hits - b.hits : 0), a.point_voice,
                    a.hit_voice};
}

static void rerun(Rollback& rb, const GameAssets& assets, TickCues& late) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const uint32_t from = static_cast<uint32_t>(rb.first_wrong);
    rb.first_wrong = -1;
    if (rb.won_at >= static_cast<int64_t>(from)) {
        rb.won_at = -1;
    }
    uint32_t end = rb.ticks;
    for (uint32_t t = from; t < end; ++t) {
        const int won = run_tick_at(rb, assets, t);
        // A cue the guess missed is still worth hearing a moment late.
        if (t + LATE_CUE_TICKS >= rb.ticks) {
            const TickCues extra = more_in(rb.happened[slot(t)], rb.sounded[slot(t)]);
            late.points = static_cast<uint8_t>(late.points + extra.points);
            late.hits = static_cast<uint8_t>(late.hits + extra.hits);
            if (extra.points > 0) {
                late.point_voice = extra.point_voice;
            }
            if (extra.hits > 0) {
                late.hit_voice = extra.hit_voice;
            }
            add_cues(rb.figures.cues_late, extra);
            rb.sounded[slot(t)].points =
                std::max(rb.sounded[slot(t)].points, rb.happened[slot(t)].points);
            rb.sounded[slot(t)].hits =
                std::max(rb.sounded[slot(t)].hits, rb.happened[slot(t)].hits);
        }
        if (won != 0) {
            end = t + 1; // the ticks after the last point of the match never were
        }
    }
    const int depth = static_cast<int>(rb.ticks - from);
    rb.ticks = end;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++rb.figures.corrections;
    rb.figures.ticks_rerun += depth;
    rb.figures.slowest_us = std::max(rb.figures.slowest_us, us);
    if (depth > rb.figures.deepest) {
        rb.figures.deepest = depth;
        rb.figures.deepest_us = us;
    }
}

static void confirm(Rollback& rb) {
    const uint32_t upto = std::min(rb.ticks, rb.remote_known);
    for (uint32_t t = rb.confirmed; t < upto; ++t) {
        const TickCues& truth = rb.happened[slot(t)];
        const TickCues& heard = rb.sounded[slot(t)];
        add_cues(rb.figures.cues_heard, truth);
        add_cues(rb.figures.cues_wrong, more_in(heard, truth));
        add_cues(rb.figures.cues_missing, more_in(truth, heard));
        rb.hashes[(t + 1) % NET_HASHES] = state_hash(rb.before[slot(t + 1)]);
    }
    rb.confirmed = std::max(rb.confirmed, upto);
}

void correct(Rollback& rb, const GameAssets& assets, TickCues& late) {
    if (rb.first_wrong >= 0) {
        rerun(rb, assets, late);
    }
    confirm(rb);
}

bool inputs_to_send(const Rollback& rb, NetInputs& out) {
    if (rb.local_known == 0) {
        return false;
    }
    // Everything the other does not hold, oldest first; when it holds all,
    // the last input again, so that the clock and the hash still travel.
    const uint32_t first = std::min(rb.acked, rb.local_known - 1);
    const uint32_t count = std::min<uint32_t>(rb.local_known - first, NET_MAX_INPUTS);
    out = NetInputs{};
    out.ticks_run = rb.ticks;
    out.holds_of_yours = rb.remote_known;
    const int ahead = static_cast<int>(rb.ticks) - static_cast<int>(rb.remote_ticks);
    out.ahead = static_cast<int8_t>(std::clamp(ahead, -127, 127));
    out.confirmed_tick = rb.confirmed;
    out.confirmed_hash = rb.hashes[rb.confirmed % NET_HASHES];
    out.first = first;
    out.count = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        out.bits[i] = rb.local[slot(first + i)];
    }
    return true;
}

double clock_lead(const Rollback& rb) {
    const int n = std::min(rb.clock_count, CLOCK_SAMPLES);
    if (n == 0) {
        return 0;
    }
    long sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += rb.clock_samples[i];
    }
    return static_cast<double>(sum) / n / 2.0;
}

bool should_wait_for_clock(Rollback& rb) {
    if (rb.clock_debt > 0) {
        // One tick runs between two let go: a paddle never stands still for
        // more than a tick.
        rb.clock_tick_between = !rb.clock_tick_between;
        if (rb.clock_tick_between) {
            return false;
        }
        --rb.clock_debt;
        ++rb.figures.clock_waits;
        return true;
    }
    if (rb.clock_patience > 0) {
        --rb.clock_patience;
        return false;
    }
    const double lead = clock_lead(rb);
    if (rb.clock_count < CLOCK_SAMPLES / 2 || lead < 1.0) {
        return false;
    }
    // The whole ticks it is ahead, let go by one after another; then new
    // samples, which tell of the wait only once the other has heard of it.
    rb.clock_debt = std::min(static_cast<int>(lead + 0.5), MAX_CLOCK_WAIT) - 1;
    rb.clock_tick_between = false;
    rb.clock_patience = CLOCK_PATIENCE;
    rb.clock_count = 0;
    ++rb.figures.clock_waits;
    return true;
}

void confirmed_tick(const Rollback& rb, uint32_t t, PlayerInput inputs[2], MatchState& after,
                    int& winner) {
    const PlayerInput mine = input_of_bits(rb.local[slot(t)]);
    const PlayerInput theirs = input_of_bits(rb.remote[slot(t)]);
    inputs[0] = rb.local_side == 1 ? mine : theirs;
    inputs[1] = rb.local_side == 1 ? theirs : mine;
    after = rb.before[slot(t + 1)];
    winner = rb.winner[slot(t)];
}

int confirmed_winner(const Rollback& rb) {
    if (rb.won_at >= 0 && static_cast<uint32_t>(rb.won_at) < rb.confirmed) {
        return rb.winner[slot(static_cast<uint32_t>(rb.won_at))];
    }
    return 0;
}
