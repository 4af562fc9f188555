// What the computer learns of the other side's reach; see reach_learning.h.
#include "reach_learning.h"

#include "computer.h"

#include <algorithm>
#include <cstdlib>

// What it assumes at a speed it has seen nothing of counts as this many
// flights seen there.
static const int PRIOR_FLIGHTS = 3;
// A ball missed from nearer than their reach moves it this part of the way
// toward where they missed it from: one lapse does not undo what they
// showed, several do.
static const int MISS_PULLS = 4;

ReachLearnt checked_reach(const ReachLearnt& in) {
    ReachLearnt out = in;
    for (int i = 0; i < REACH_SPEEDS; ++i) {
        if (in.flights[i] <= 0 || in.flights[i] > REACH_MAX_FLIGHTS || in.reach_px[i] < 0 ||
            in.reach_px[i] > REACH_MAX_PX) {
            out.flights[i] = 0;
            out.reach_px[i] = 0;
        }
    }
    if (in.reactions <= 0 || in.reactions > REACH_MAX_FLIGHTS || in.reaction_tenths < 0 ||
        in.reaction_tenths > 10 * REACTION_MAX_TICKS) {
        out.reactions = 0;
        out.reaction_tenths = 10 * REACH_PRIOR_REACTION_TICKS;
    }
    return out;
}

bool reach_is_empty(const ReachLearnt& learnt) {
    if (learnt.reactions > 0) {
        return false;
    }
    return std::all_of(learnt.flights, learnt.flights + REACH_SPEEDS, [](int n) { return n == 0; });
}

static int speed_index(int speed) {
    return std::max(0, std::min(REACH_SPEEDS - 1, std::abs(speed) - REACH_FIRST_SPEED));
}

void learn_flight(ReachLearnt& learnt, int speed, int distance_px, bool returned) {
    const int i = speed_index(speed);
    const int d = std::max(0, std::min(REACH_MAX_PX, distance_px));
    int& reach = learnt.reach_px[i];
    if (learnt.flights[i] == 0) {
        // The first flight seen there: what they did is all it knows.
        reach = returned ? d : d / 2;
    } else if (returned && d > reach) {
        reach = d; // they got there: that far they reach
    } else if (!returned && d < reach) {
        reach -= (reach - d + MISS_PULLS - 1) / MISS_PULLS;
    }
    learnt.flights[i] = std::min(REACH_MAX_FLIGHTS, learnt.flights[i] + 1);
}

void learn_reaction(ReachLearnt& learnt, int ticks) {
    if (ticks < 0 || ticks > REACTION_MAX_TICKS) {
        return;
    }
    const int n = learnt.reactions;
    learnt.reaction_tenths = (learnt.reaction_tenths * n + 10 * ticks + (n + 1) / 2) / (n + 1);
    learnt.reactions = std::min(REACH_MAX_FLIGHTS, n + 1);
}

int reach_at(const ReachLearnt& learnt, int speed, int flight_ticks, int step) {
    const int reaction = (learnt.reaction_tenths + 5) / 10;
    const int assumed = std::max(0, step * (flight_ticks - reaction));
    const int i = speed_index(speed);
    const int n = learnt.flights[i];
    return (assumed * PRIOR_FLIGHTS + learnt.reach_px[i] * n) / (PRIOR_FLIGHTS + n);
}

int distance_to_touch(int y, int paddle_h, int ball_y, int ball_h) {
    const int highest = ball_y - paddle_h, lowest = ball_y + ball_h;
    return y < highest ? highest - y : y > lowest ? y - lowest : 0;
}

void watch_reach(ReachWatch& w, ReachLearnt& learnt, int side, int their_misses,
                 const MatchState& state, const GameAssets& assets) {
    const int their_side = side == 1 ? 2 : 1;
    const Paddle& theirs = their_side == 1 ? state.p1 : state.p2;
    const BITMAP* their_paddle = their_side == 1 ? assets.paddle1 : assets.paddle2;
    const bool serving = state.p1_serving || state.p2_serving;
    const bool away = !serving && ball_coming_toward(state.ball, their_side);
    if (w.open && !away) {
        // The ball came back, or they missed it and a serve waits.
        learn_flight(learnt, w.speed, w.distance_px, their_misses == w.missed_before);
        w.open = false;
    }
    if (away && !w.away) {
        const Arrival a = predict_arrival(state.ball, their_side, state, assets);
        w.open = a.ticks >= 0;
        w.speed = std::abs(state.ball.dx);
        w.distance_px = distance_to_touch(theirs.y, their_paddle->h, a.y, assets.ball->h);
        const int middle = theirs.y + their_paddle->h / 2;
        w.toward = w.distance_px == 0 ? 0 : a.y + assets.ball->h / 2 < middle ? -1 : 1;
        w.ticks = 0;
        // A paddle already on its way there has shown no reaction to this one.
        const int moving = theirs.y - w.last_y;
        w.reacted = w.toward == 0 || (moving != 0 && (moving > 0) == (w.toward > 0));
        w.missed_before = their_misses;
    } else if (w.open && !w.reacted) {
        // They see the ball a reaction after it left, and their paddle has
        // moved on the tick after that.
        ++w.ticks;
        const int moved = theirs.y - w.last_y;
        if (moved != 0 && (moved > 0) == (w.toward > 0)) {
            learn_reaction(learnt, w.ticks - 1);
            w.reacted = true;
        }
    }
    w.last_y = theirs.y;
    w.away = away;
}
