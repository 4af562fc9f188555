// Where the computer meets the ball by the arcade rules; see return_aim.h.
#include "return_aim.h"

#include "arcade.h"
#include "match.h"
#include "reach_learning.h"

#include <algorithm>
#include <cstdlib>

// A return this many ticks beyond the person's reach counts as out of it,
// and between two such returns the one from the flatter segment is taken:
// the person may be quicker than expected, the computer's aim is surer
// nearer its paddle's middle.
static const int SURE_TICKS = 6;

// The first and the last pixel below the paddle's top that a segment's met
// covers: the ball's centre at `met` lies in segment s while
// s * h <= 8 * met < (s + 1) * h. The ends reach as far as the ball's
// corners still touch the paddle: its centre half a ball above the top, or
// half a ball below the bottom.
static int segment_first(int segment, int h, int ball_h) {
    return segment == 0 ? ball_h / 2 - ball_h
                        : (segment * h + ARCADE_SEGMENTS - 1) / ARCADE_SEGMENTS;
}

static int segment_last(int segment, int h, int ball_h) {
    return segment == ARCADE_SEGMENTS - 1
               ? h + ball_h / 2
               : ((segment + 1) * h + ARCADE_SEGMENTS - 1) / ARCADE_SEGMENTS - 1;
}

int segment_aim_point(int segment, int paddle_h, int ball_h, int margin_px) {
    const int first = segment_first(segment, paddle_h, ball_h);
    const int last = segment_last(segment, paddle_h, ball_h);
    // The segment's middle, rounded toward the paddle's middle so that the
    // two halves of the paddle mirror each other.
    const int middle = segment < ARCADE_SEGMENTS / 2 ? (first + last) / 2 : (first + last + 1) / 2;
    // Kept the margin inside what still touches at all.
    const int lo = std::max(first, segment_first(0, paddle_h, ball_h) + margin_px);
    const int hi = std::min(last, segment_last(ARCADE_SEGMENTS - 1, paddle_h, ball_h) - margin_px);
    if (lo > hi) {
        return -1;
    }
    return std::max(lo, std::min(hi, middle));
}

int flown_y(int y, int dy, int ticks) {
    // The rules move the ball, then turn it once it is past a wall and
    // still going out: each stretch ends on the first tick past a wall.
    while (ticks > 0 && dy != 0) {
        int to_turn;
        if (dy > 0) {
            to_turn = y + dy > BOUNCE_BOTTOM_Y ? 1 : (BOUNCE_BOTTOM_Y - y) / dy + 1;
        } else {
            to_turn = y + dy < BOUNCE_TOP_Y ? 1 : (y - BOUNCE_TOP_Y) / -dy + 1;
        }
        if (to_turn >= ticks) {
            return y + ticks * dy;
        }
        y += to_turn * dy;
        ticks -= to_turn;
        dy = -dy;
    }
    return y;
}

int paddle_top_meeting(int ball_y, int ball_h, int met) {
    return ball_y + ball_h / 2 - met;
}

// Where the other paddle will be when the person starts after the return:
// going on as it went when last seen, but a paddle on its way back to the
// middle stops there, and none goes past a wall.
static int other_paddle_then(const OtherPaddleSeen& seen, int ticks, int other_h) {
    const int middle = FIELD_H / 2 - other_h / 2;
    const int moved_ticks = std::max(1, seen.moved_ticks);
    int y = seen.y + seen.moved_px * ticks / moved_ticks;
    if ((seen.y < middle && y > middle) || (seen.y > middle && y < middle)) {
        y = middle;
    }
    return std::max(0, std::min(FIELD_H - other_h, y));
}

int return_flight_ticks(const ReturnSituation& s, const GameAssets& assets) {
    const BITMAP* other = s.side == 1 ? assets.paddle2 : assets.paddle1;
    const int speed = arcade_return_speed(s.returns_before);
    // Until the ball lies in the other paddle's columns, as the computer's
    // own prediction ends a flight.
    if (s.side == 2) {
        const int gap = s.ball_x - (s.other_x + other->w);
        return std::max(1, (gap + speed - 1) / speed);
    }
    const int gap = s.other_x - assets.ball->w - s.ball_x;
    return std::max(1, gap / speed + 1);
}

int beyond_reach_ticks(const ReturnSituation& s, const GameAssets& assets, int segment) {
    const BITMAP* other = s.side == 1 ? assets.paddle2 : assets.paddle1;
    const int flight = return_flight_ticks(s, assets);
    const int lands_y = flown_y(s.ball_y, ARCADE_SEGMENT_DY[segment], flight);
    // Where the other paddle stands as the ball leaves, and how far it must
    // go from there to touch the ball where it lands.
    const int from = other_paddle_then(s.other, s.other.age_ticks + s.ticks_to_hit, other->h);
    const int distance = distance_to_touch(from, other->h, lands_y, assets.ball->h);
    const int step = std::max(1, s.other_step);
    const int beyond = distance - s.other_reach_px;
    return beyond >= 0 ? (beyond + step - 1) / step : -(-beyond / step);
}

static int choose_within(const ReturnSituation& s, const GameAssets& assets, int margin_px,
                         int& best_value) {
    const BITMAP* mine = s.side == 1 ? assets.paddle1 : assets.paddle2;
    const int h = mine->h;
    int best_met = -1, best_flatness = 0;
    best_value = 0;
    for (int segment = 0; segment < ARCADE_SEGMENTS; ++segment) {
        const int met = segment_aim_point(segment, h, assets.ball->h, margin_px);
        if (met < 0) {
            continue;
        }
        // Only where its paddle can stand, and get to in time.
        const int top = paddle_top_meeting(s.ball_y, assets.ball->h, met) + s.offset_px;
        if (top < 0 || top > FIELD_H - h) {
            continue;
        }
        const int step = std::max(1, s.my_step);
        if (std::abs(top - s.my_y) / step > s.ticks_to_hit) {
            continue;
        }
        const int value = std::min(SURE_TICKS, beyond_reach_ticks(s, assets, segment));
        // Segments 3 and 4 are the flattest; 0 and 7 the steepest.
        const int flatness = -std::abs(2 * segment - (ARCADE_SEGMENTS - 1));
        if (best_met < 0 || value > best_value ||
            (value == best_value && flatness > best_flatness)) {
            best_met = met;
            best_value = value;
            best_flatness = flatness;
        }
    }
    return best_met;
}

int choose_return(const ReturnSituation& s, const GameAssets& assets) {
    // First within what its aim surely hits: where a flatter return there
    // is already out of their reach, it takes no risk near its paddle's
    // ends.
    int value = 0;
    const int sure = choose_within(s, assets, s.sure_margin_px, value);
    if ((sure >= 0 && value >= SURE_TICKS) || s.margin_px >= s.sure_margin_px) {
        return sure;
    }
    // It dares more only where that puts the ball beyond a reach the
    // person has shown.
    int dared_value = 0;
    const int dared = choose_within(s, assets, s.margin_px, dared_value);
    return dared >= 0 && (sure < 0 || (dared_value > value && dared_value > 0)) ? dared : sure;
}
