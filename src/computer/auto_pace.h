#pragma once

// Auto's pace by the classic rules. There a paddle cannot make anyone miss,
// so a match lasts as long as both sides keep missing rarely, and what
// auto has learnt of a steady person's misses comes too slowly to end
// every match in time: a fresh auto starts near its ceiling, and one match
// in sixteen with the steadiest people ran past ten minutes of play. So
// auto also watches the clock, as a person at the other keyboard would:
// from PACE_FROM_TICKS of play on, it projects the match's length at its
// pace so far, and for each minute that lies past PACE_LIMIT_TICKS it
// plays PACE_SKILL_A_MINUTE lower on its scale (PACE_MOST_SKILL at most),
// until the points come quicker. A match that keeps its pace never feels
// it.
#include "game.h"

inline constexpr int PACE_FROM_TICKS = 9000;   // a minute and a half of play
inline constexpr int PACE_LIMIT_TICKS = 54000; // nine minutes
inline constexpr int PACE_SKILL_A_MINUTE = 30;
inline constexpr int PACE_MOST_SKILL = 300;

// How far below what it has learnt auto plays after `ticks_played` ticks
// of this match at these scores (its own and the other side's): none by
// the arcade rules, whose speed ends the rallies.
int pace_skill(int ticks_played, int score_a, int score_b, Rules rules);

// The arithmetic of how long a classic match runs between two sides that
// miss at given rates (share_of_long_matches, in computer.h), on which
// auto's ceiling stands, is worked out in auto_pace.cpp as well.
