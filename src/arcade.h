#pragma once

// The arcade rules: where the ball meets a paddle sets its vertical speed,
// and the longer a rally lasts the faster it flies, up to a ceiling. Every
// other rule is the classic one (src/match.cpp); docs/RULES.md states both.
#include "game.h"
#include "match.h"

#include <string>

inline constexpr int ARCADE_SEGMENTS = 8; // as the arcade paddle had
// The vertical speed a return leaves with, by the segment of the paddle the
// ball's centre meets, top to bottom: steep at the edges, flat in the middle.
inline constexpr int ARCADE_SEGMENT_DY[ARCADE_SEGMENTS] = {-6, -4, -2, -1, 1, 2, 4, 6};
// The horizontal speed of the n-th return of a rally: the serve's speed, one
// more every ARCADE_RETURNS_PER_STEP returns, at most the ceiling.
inline constexpr int ARCADE_RETURNS_PER_STEP = 2;
inline constexpr int ARCADE_CEILING_SPEED = 12;
// The horizontal speed of a rally's n-th return (the serve's own touch not
// counted), for the rules and for the computer that plans a return.
inline int arcade_return_speed(int returns) {
    const int speed = SERVE_SPEED + returns / ARCADE_RETURNS_PER_STEP;
    return speed < ARCADE_CEILING_SPEED ? speed : ARCADE_CEILING_SPEED;
}
// The segment a ball meets, from where its centre meets the paddle, `met`
// pixels below the paddle's top: kept within the paddle, 8 of equal height.
inline int arcade_segment(int met, int paddle_h) {
    const int h = paddle_h > 1 ? paddle_h : 1;
    const int within = met < 0 ? 0 : met > h - 1 ? h - 1 : met;
    return within * ARCADE_SEGMENTS / h;
}
// A ball at the ceiling must land inside a paddle's columns on some tick
// before it is out on the right (x beyond 624, the right paddle at 610): no
// ball narrower than a pixel needs more than 15.
static_assert(ARCADE_CEILING_SPEED <= 15, "the right paddle could be passed before it is reached");

// Whether the arcade rules can play with images of these sizes: a paddle at
// least as wide as the ceiling's step (no ball passes it between two ticks)
// and at least as tall as the ball (the collision test looks at the ball's
// corners: one taller than a paddle could cover it and touch nothing).
bool arcade_accepts(const RuleSizes& sizes);

// The line that says why not, for images these rules cannot play with.
std::string arcade_refusal(const RuleSizes& sizes);

// The ball touches a paddle while flying toward it (`toward_right` for the
// left paddle's touch is false). The serve's own first touch only turns it;
// every return after is aimed by the segment met and sped by the rally.
void arcade_touch(MatchState& state, const Paddle& paddle, int paddle_h, int ball_h,
                  bool from_left_paddle);

// The walls: a ball past the top or the bottom turns back toward the field.
// The classic rules turn it whichever way it goes (it can only be going
// out: its vertical speed never changes); the arcade ones can leave a ball
// past a wall by a paddle's aim, and turn it only if it is going out, so it
// never shakes there.
// In the header: the computer's prediction runs it at every tick of a
// flight it reads.
inline void turn_at_walls(Ball& ball, Rules rules) {
    if (rules == Rules::classic) {
        if (ball.y > BOUNCE_BOTTOM_Y) {
            ball.dy = -ball.dy;
        } else if (ball.y < BOUNCE_TOP_Y) {
            ball.dy = -ball.dy;
        }
        return;
    }
    if (ball.y > BOUNCE_BOTTOM_Y) {
        ball.dy = ball.dy > 0 ? -ball.dy : ball.dy;
    } else if (ball.y < BOUNCE_TOP_Y) {
        ball.dy = ball.dy < 0 ? -ball.dy : ball.dy;
    }
}

// "klasyczne" or "arkadowe", as the players read them.
const char* rules_name(Rules rules);
// The command line's and the settings' names: "classic", "arcade".
const char* rules_option_name(Rules rules);
bool rules_from_option_name(const std::string& name, Rules& rules);
