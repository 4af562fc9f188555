// Auto's pace: see auto_pace.h.
#include "auto_pace.h"

#include "match.h"

#include <algorithm>

static const int TICKS_A_MINUTE = 6000;

int pace_skill(int ticks_played, int score_a, int score_b, Rules rules) {
    if (rules != Rules::classic || ticks_played <= PACE_FROM_TICKS) {
        return 0;
    }
    // The points still to come if it ends close from here (10:9 from 0:0),
    // at the ticks a point has taken so far; before the first point, the
    // whole of the time so far for each.
    const int played = score_a + score_b;
    const int left = 2 * (WINNING_SCORE - std::max(score_a, score_b)) - 1;
    const long projected =
        ticks_played + static_cast<long>(ticks_played) * std::max(0, left) / std::max(1, played);
    if (projected <= PACE_LIMIT_TICKS) {
        return 0;
    }
    const long past = (projected - PACE_LIMIT_TICKS) * PACE_SKILL_A_MINUTE / TICKS_A_MINUTE;
    return static_cast<int>(std::min<long>(PACE_MOST_SKILL, past));
}
