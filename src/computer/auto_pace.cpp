// Auto's pace: see auto_pace.h.
#include "auto_pace.h"

#include "computer.h"
#include "match.h"

#include <algorithm>
#include <cmath>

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

// A match by the classic rules, as arithmetic: every flight toward a side
// is missed at that side's rate, a point takes about 2 / (a + b) flights of
// FLIGHT_TICKS each, plus a serve, and the first to 10 points wins. The
// flights of N points together are close to a gamma distribution of shape
// N, whose tail for a whole shape is a Poisson sum.
static const double FLIGHT_SECONDS = 1.13;    // the ball across the field at 5 a tick
static const double SERVE_SECONDS = 1.5;      // a serve's pause, and the pause after a point
static const double LONG_MATCH_SECONDS = 600; // ten minutes of play

static double gamma_tail(int shape, double x) {
    if (x <= 0) {
        return 1;
    }
    double term = std::exp(-x), sum = term;
    for (int k = 1; k < shape; ++k) {
        term *= x / k;
        sum += term;
    }
    return std::min(1.0, sum);
}

double share_of_long_matches(double a, double b) {
    if (a + b <= 0) {
        return 1;
    }
    const double flights_a_point = 2 / (a + b);
    const double person_wins_point = b / (a + b);
    double share = 0;
    // Points in the match: 10 to the winner, `lost` to the loser.
    double ways = 1; // (9 + lost) choose lost
    for (int lost = 0; lost < WINNING_SCORE; ++lost) {
        if (lost > 0) {
            ways = ways * (WINNING_SCORE - 1 + lost) / lost;
        }
        const double p =
            ways *
            (std::pow(person_wins_point, WINNING_SCORE) * std::pow(1 - person_wins_point, lost) +
             std::pow(1 - person_wins_point, WINNING_SCORE) * std::pow(person_wins_point, lost));
        const int points = WINNING_SCORE + lost;
        const double flights_left =
            (LONG_MATCH_SECONDS - points * SERVE_SECONDS) / (FLIGHT_SECONDS * flights_a_point);
        share += p * gamma_tail(points, flights_left);
    }
    return share;
}
