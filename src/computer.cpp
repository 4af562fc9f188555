// The computer player. It predicts where the ball will reach its edge and
// moves its paddle there, late by its reaction and off by its aim, and
// serves after a pause; it reads nothing a person could not see.
#include "computer.h"

#include <algorithm>
#include <cstdlib>

static const int MAX_FLIGHT_TICKS = 1000; // a ball crosses the field in about 120
static const int DEAD_ZONE_PX = 3;        // close enough: the paddle moves 4 at a time
static const int FIELD_CENTRE_Y = 240;
// A flight read badly wrong: aimed this far off, too far for the paddle's
// 80 pixels and the ball's 15 to meet.
static const int MISREAD_MIN_PX = 70;
static const int MISREAD_MAX_PX = 160;
static const int TIRING_PX = 6;    // a demo: added to the aim error with each return
static const int SKILL_STEP = 125; // automatic: after each point, an eighth of the range

LevelTraits level_traits(Level level) {
    switch (level) {
    case Level::easy:
        return LevelTraits{45, 30, 140, 0};
    case Level::normal:
    case Level::automatic: // starts as normal
        return LevelTraits{25, 20, 60, 10};
    case Level::hard:
    default:
        return LevelTraits{16, 12, 25, MAX_FLIGHT_TICKS};
    }
}

static int between(int a, int b, int skill) {
    return a + (b - a) * skill / SKILL_MAX;
}

LevelTraits traits_at_skill(int skill) {
    const LevelTraits e = level_traits(Level::easy), h = level_traits(Level::hard);
    return LevelTraits{between(e.reaction_ticks, h.reaction_ticks, skill),
                       between(e.aim_error_px, h.aim_error_px, skill),
                       between(e.misread_per_mille, h.misread_per_mille, skill),
                       between(e.chase_past_ticks, h.chase_past_ticks, skill)};
}

void init_computer(ComputerPlayer& cpu, int side, Level level, uint64_t seed) {
    cpu = ComputerPlayer{};
    cpu.side = side;
    cpu.adapts = level == Level::automatic;
    cpu.skill = SKILL_MAX / 2;
    cpu.traits = cpu.adapts ? traits_at_skill(cpu.skill) : level_traits(level);
    cpu.random = seed ? seed : 1; // xorshift has no way out of 0
}

void let_computer_tire(ComputerPlayer& cpu) {
    cpu.tires = true;
}

// xorshift64*: small, fast and the same on every machine.
static uint64_t next_random(ComputerPlayer& cpu) {
    cpu.random ^= cpu.random >> 12;
    cpu.random ^= cpu.random << 25;
    cpu.random ^= cpu.random >> 27;
    return cpu.random * 2685821657736338717ULL;
}

static int random_between(ComputerPlayer& cpu, int lo, int hi) {
    return lo + static_cast<int>(next_random(cpu) % static_cast<uint64_t>(hi - lo + 1));
}

// The ball can touch the paddle of `side` once it lies within its columns.
static bool at_edge(const Ball& b, int side, const MatchState& s, const GameAssets& a) {
    if (side == 1) {
        return b.x <= s.p1.x + a.paddle1->w;
    }
    return b.x + a.ball->w > s.p2.x;
}

bool ball_coming_toward(const Ball& ball, int side) {
    return side == 1 ? ball.dx < 0 : ball.dx > 0;
}

Arrival predict_arrival(const Ball& ball, int side, const MatchState& state,
                        const GameAssets& assets) {
    if (!ball_coming_toward(ball, side)) {
        return Arrival{ball.y, -1};
    }
    Ball b = ball;
    int ticks = 0;
    // The rules' own order: move, then the walls look at where it is.
    while (!at_edge(b, side, state, assets) && ticks < MAX_FLIGHT_TICKS) {
        b.x += b.dx;
        b.y += b.dy;
        if (b.y > BOUNCE_BOTTOM_Y || b.y < BOUNCE_TOP_Y) {
            b.dy = -b.dy;
        }
        ++ticks;
    }
    return Arrival{b.y, ticks};
}

// The paddle top that puts its centre on the ball's, off by the aim error.
static int aim_for(const ComputerPlayer& cpu, int ball_y, const GameAssets& assets,
                   const BITMAP* paddle) {
    const int sign = cpu.flight_error < 0 ? -1 : 1;
    const int tired = cpu.tires ? sign * TIRING_PX * (cpu.returns - 1) : 0;
    return ball_y + assets.ball->h / 2 - paddle->h / 2 + cpu.flight_error + tired;
}

// Automatic: between points, a point the other side won makes it play a
// step better, one it won a step worse, so that the points, and so the
// matches, stay close whoever plays. The scores only change between
// rallies, so it never changes during one.
static void follow_the_points(ComputerPlayer& cpu, const MatchState& state) {
    const int mine = cpu.side == 1 ? state.p1.score : state.p2.score;
    const int theirs = cpu.side == 1 ? state.p2.score : state.p1.score;
    if (mine > cpu.scores_seen[0]) {
        cpu.skill -= SKILL_STEP;
    }
    if (theirs > cpu.scores_seen[1]) {
        cpu.skill += SKILL_STEP;
    }
    cpu.skill = std::max(0, std::min(SKILL_MAX, cpu.skill));
    cpu.scores_seen[0] = mine;
    cpu.scores_seen[1] = theirs;
    cpu.traits = traits_at_skill(cpu.skill);
}

static void step_toward(PlayerInput& in, int paddle_y, int target_y) {
    if (paddle_y > target_y + DEAD_ZONE_PX) {
        in.up = true;
    } else if (paddle_y < target_y - DEAD_ZONE_PX) {
        in.down = true;
    }
}

PlayerInput computer_decide(ComputerPlayer& cpu, const MatchState& state,
                            const GameAssets& assets) {
    PlayerInput in{false, false, false};
    if (cpu.adapts) {
        follow_the_points(cpu, state);
    }
    const Paddle& me = cpu.side == 1 ? state.p1 : state.p2;
    const BITMAP* paddle = cpu.side == 1 ? assets.paddle1 : assets.paddle2;
    const bool holding = cpu.side == 1 ? state.p1_serving : state.p2_serving;
    if (state.p1_serving || state.p2_serving) {
        cpu.new_rally = true;
    }

    // Serving: a pause first, as a person takes one.
    if (holding) {
        if (!cpu.was_holding) {
            cpu.wait_ticks = random_between(cpu, SERVE_PAUSE_MIN_TICKS, SERVE_PAUSE_MAX_TICKS);
        }
        cpu.was_holding = true;
        cpu.ball_was_coming = false;
        in.serve = --cpu.wait_ticks <= 0;
        return in;
    }
    cpu.was_holding = false;

    // The ball has just turned toward it: where will it arrive?
    const bool coming = ball_coming_toward(state.ball, cpu.side);
    if (coming && !cpu.ball_was_coming) {
        if (cpu.new_rally) {
            cpu.new_rally = false;
            cpu.returns = 0;
        }
        ++cpu.returns;
        // Each flight is read anew: a little off, or now and then badly.
        if (random_between(cpu, 0, 999) < cpu.traits.misread_per_mille) {
            const int off = random_between(cpu, MISREAD_MIN_PX, MISREAD_MAX_PX);
            cpu.flight_error = random_between(cpu, 0, 1) ? off : -off;
        } else {
            cpu.flight_error =
                random_between(cpu, -cpu.traits.aim_error_px, cpu.traits.aim_error_px);
        }
        const Arrival a = predict_arrival(state.ball, cpu.side, state, assets);
        cpu.target_y = aim_for(cpu, a.y, assets, paddle);
        cpu.ticks_to_arrive = a.ticks;
        cpu.wait_ticks = cpu.traits.reaction_ticks;
    }
    cpu.ball_was_coming = coming;

    if (!coming) {
        // Between returns it drifts back to the middle.
        step_toward(in, me.y, FIELD_CENTRE_Y - paddle->h / 2);
        return in;
    }
    --cpu.ticks_to_arrive;
    if (cpu.wait_ticks > 0) {
        --cpu.wait_ticks;
        return in;
    }
    // A ball it can no longer reach in time: it gives up, sooner or later.
    const int ticks_needed = std::abs(cpu.target_y - me.y) / me.step;
    if (ticks_needed > cpu.ticks_to_arrive + cpu.traits.chase_past_ticks) {
        return in;
    }
    step_toward(in, me.y, cpu.target_y);
    return in;
}
