#pragma once

// Where the computer meets the ball by the arcade rules. The segment of its
// paddle the ball's centre meets sets the return's vertical speed, so the
// place it meets the ball is where it sends it: it weighs each segment by
// how far the other paddle, as it last saw it, would have to go to reach
// the return, through the walls' turns and at the rally's next speed,
// against how far that paddle gets in the flight (what the computer has
// learnt of them, reach_learning.h), and meets the ball where that is
// farthest beyond reach. It plans only what it can hit: a segment its
// paddle cannot get to in time, or one nearer an end of the paddle than
// its aim can surely hit, is not among them; nearer an end by what its
// level dares only where that beats a reach a flatter return does not.
#include "game.h"

// The other paddle as the computer read it, a reaction ago: its top, how
// long ago that was, and its movement over the ticks before.
struct OtherPaddleSeen {
    int y;
    int age_ticks;
    int moved_px;    // over `moved_ticks`
    int moved_ticks; // at least 1
};

// What a return is planned from: the ball where it will meet the paddle,
// the computer's own paddle and how soon it must be there.
struct ReturnSituation {
    int side;           // the computer's: 1 left, 2 right
    int ball_x, ball_y; // the ball on the tick it meets the paddle
    int ticks_to_hit;   // from now
    int returns_before; // of this rally, the serve's own touch not counted
    int my_y, my_step;  // the computer's paddle top now, and its step
    int offset_px;      // its aim's error this flight, added to every plan
    int margin_px;      // how far inside what touches the paddle its aim stays, daring
    int sure_margin_px; // and without daring anything
    OtherPaddleSeen other;
    int other_x, other_step;
    int other_reach_px; // how far the other paddle gets in this return's flight
};

// The ticks of the return's flight, until the ball lies in the other
// paddle's columns.
int return_flight_ticks(const ReturnSituation& s, const GameAssets& assets);

// Where in segment `segment` the computer aims to meet the ball (pixels
// below the paddle's top, as `arcade_segment` takes them): as near the
// segment's middle as a margin of `margin_px` inside what touches the
// paddle at all allows, or -1 where it leaves no room in that segment. The
// end segments reach past the paddle by what the ball's corners still
// touch.
int segment_aim_point(int segment, int paddle_h, int ball_h, int margin_px);

// A ball at `y` moving `dy` a tick, `ticks` later, turned by the arcade
// walls: step by step as the rules fly it, but one wall at a time.
int flown_y(int y, int dy, int ticks);

// How many ticks beyond the other paddle's reach a return from `segment`
// lands, from where it stands as the ball leaves: positive where it cannot
// get there in time, negative where it has ticks to spare.
int beyond_reach_ticks(const ReturnSituation& s, const GameAssets& assets, int segment);

// Where to meet the ball (pixels below the paddle's top), the segment
// chosen by the rules above; -1 where no segment can be planned.
int choose_return(const ReturnSituation& s, const GameAssets& assets);

// The paddle top that meets a ball at `ball_y` `met` pixels below it.
int paddle_top_meeting(int ball_y, int ball_h, int met);
