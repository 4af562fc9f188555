// The modelled person: see modelled_person.h.
#include "modelled_person.h"

#include "arcade.h"
#include "computer.h"

#include <cmath>
#include <cstdlib>

// Reaction times of people at a game like this one run from about 450 ms
// for someone who has never played one to under 200 ms for a practised
// player, and further both ways: a young child's past half a second, an
// expert's near 150 ms. The misjudged flights and the care taken in
// stopping fall with practice too.
const PersonModel LADDER[LADDER_RUNGS] = {
    {"child", 55, 300, 10},  {"first-timer", 45, 200, 8}, {"novice", 35, 140, 6},
    {"beginner", 28, 90, 5}, {"casual", 22, 60, 4},       {"practised", 18, 40, 3},
    {"expert", 15, 25, 2},
};

static const int MISJUDGED_MIN_PX = 70; // beyond what the paddle's 80 and the ball's 15 forgive
static const int MISJUDGED_MAX_PX = 160;
static const int SERVE_MIN_TICKS = 60;
static const int SERVE_MAX_TICKS = 120;
static const int FIELD_CENTRE_Y = 240;

static uint64_t next_random(ModelledPerson& p) {
    p.random ^= p.random >> 12;
    p.random ^= p.random << 25;
    p.random ^= p.random >> 27;
    return p.random * 2685821657736338717ULL;
}

static int random_between(ModelledPerson& p, int lo, int hi) {
    return lo + static_cast<int>(next_random(p) % static_cast<uint64_t>(hi - lo + 1));
}

// Close to a normal error of spread 1: the sum of three uniform draws.
static double about_normal(ModelledPerson& p) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        sum += static_cast<double>(next_random(p) >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
    return sum;
}

const char* variant_name(PersonVariant variant) {
    switch (variant) {
    case PersonVariant::as_rung:
        return "as the rung";
    case PersonVariant::errs_with_distance:
        return "errs with the distance";
    case PersonVariant::lapses_late:
        return "lapses late";
    case PersonVariant::waits_where_it_hit:
        return "waits where it hit";
    case PersonVariant::judges_every_50ms:
        return "judges every 50 ms";
    case PersonVariant::judges_every_150ms:
        return "judges every 150 ms";
    }
    return "?";
}

static int replan_ticks(const PersonModel& m) {
    return m.variant == PersonVariant::judges_every_50ms    ? 5
           : m.variant == PersonVariant::judges_every_150ms ? 15
                                                            : REPLAN_TICKS;
}

void init_person(ModelledPerson& person, const PersonModel& model, int side, uint64_t seed) {
    person = ModelledPerson{};
    person.model = model;
    person.side = side;
    person.random = seed ? seed : 1;
}

static void step_toward(PlayerInput& in, int paddle_y, int target_y, int near_px) {
    if (paddle_y > target_y + near_px) {
        in.up = true;
    } else if (paddle_y < target_y - near_px) {
        in.down = true;
    }
}

// Where on their paddle they meet the ball, pixels below its top: the
// middle, or for one who aims by the arcade rules the second segment from
// the end that sends it away from the other paddle (down while that one is
// in the upper half, up otherwise).
static int meet_at(const ModelledPerson& p, const MatchState& s, int paddle_h) {
    if (!p.model.aims || s.rules != Rules::arcade) {
        return paddle_h / 2;
    }
    const Paddle& other = p.side == 1 ? s.p2 : s.p1;
    const int segment = other.y + paddle_h / 2 < FIELD_CENTRE_Y ? ARCADE_SEGMENTS - 2 : 1;
    return (2 * segment + 1) * paddle_h / (2 * ARCADE_SEGMENTS);
}

PlayerInput person_decide(ModelledPerson& p, const MatchState& s, const GameAssets& a) {
    PlayerInput in{false, false, false};
    p.seen[p.tick % SEEN_HISTORY] = s.ball;
    ++p.tick;
    const Paddle& me = p.side == 1 ? s.p1 : s.p2;
    const BITMAP* paddle = p.side == 1 ? a.paddle1 : a.paddle2;
    const bool holding = p.side == 1 ? s.p1_serving : s.p2_serving;
    if (holding) {
        if (p.serve_wait <= 0) {
            p.serve_wait = random_between(p, SERVE_MIN_TICKS, SERVE_MAX_TICKS);
        }
        in.serve = --p.serve_wait <= 0;
        p.coming_ticks = 0;
        return in;
    }
    p.serve_wait = 0;

    const PersonVariant variant = p.model.variant;
    if (!ball_coming_toward(s.ball, p.side)) {
        p.coming_ticks = 0;
        p.has_plan = false;
        if (variant != PersonVariant::waits_where_it_hit) {
            step_toward(in, me.y, FIELD_CENTRE_Y - paddle->h / 2, p.model.stop_off_px);
        }
        return in;
    }
    if (++p.coming_ticks == 1) {
        // A lapse, for the variant whose lapses are late starts.
        p.late_by = variant == PersonVariant::lapses_late &&
                            random_between(p, 0, 999) < p.model.misjudged_per_mille
                        ? p.model.reaction_ticks
                        : 0;
        p.bias =
            variant == PersonVariant::errs_with_distance ? about_normal(p) * FLIGHT_BIAS_PX : 0;
    }
    const int since_seen = p.model.reaction_ticks;
    const int starts_after = since_seen + p.late_by;
    if (p.coming_ticks > starts_after &&
        (p.coming_ticks - starts_after - 1) % replan_ticks(p.model) == 0) {
        // What they act on is the ball as it was a reaction ago.
        const Ball& then = p.seen[(p.tick - 1 - since_seen) % SEEN_HISTORY];
        const Arrival arrival = predict_arrival(then, p.side, s, a);
        if (!p.has_plan) {
            // A flight misjudged is judged toward the open field (toward a
            // wall the wall would stop the paddle at the ball).
            p.misjudged_by = 0;
            if (variant != PersonVariant::lapses_late &&
                random_between(p, 0, 999) < p.model.misjudged_per_mille) {
                const int off = random_between(p, MISJUDGED_MIN_PX, MISJUDGED_MAX_PX);
                p.misjudged_by = arrival.y < FIELD_CENTRE_Y ? off : -off;
            }
        }
        double error = about_normal(p) * JUDGEMENT_PX_PER_TICK * arrival.ticks;
        if (variant == PersonVariant::errs_with_distance) {
            // The distance still to fly, at the ball's speed along its path.
            const double speed = std::sqrt(double(then.dx) * then.dx + double(then.dy) * then.dy);
            error = about_normal(p) * JUDGEMENT_PX_PER_PX * speed * arrival.ticks + p.bias +
                    about_normal(p) * HAND_PX;
        }
        p.target_y = arrival.y + a.ball->h / 2 - meet_at(p, s, paddle->h) + p.misjudged_by +
                     static_cast<int>(std::lround(error));
        p.has_plan = true;
    }
    if (p.has_plan) {
        step_toward(in, me.y, p.target_y, p.model.stop_off_px);
    }
    return in;
}
