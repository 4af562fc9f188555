// The arcade rules' own steps; see arcade.h.
#include "arcade.h"
#include "translation.h"

#include <algorithm>
#include <cstdlib>

// Checks whether picture sizes suit the arcade rules, words the refusal, applies a paddle's touch
// to the ball and converts rule sets to names and back. arcade_refusal expects sizes that
// arcade_accepts turned down: it tests only the width and blames the ball's height otherwise. A
// touch changes just the rally count and the ball's two speeds.
bool arcade_accepts(const RuleSizes& z) {
    return z.paddle1_w >= ARCADE_CEILING_SPEED && z.paddle2_w >= ARCADE_CEILING_SPEED &&
           z.ball_h <= z.paddle1_h && z.ball_h <= z.paddle2_h;
}

std::string arcade_refusal(const RuleSizes& z) {
    const int narrowest = std::min(z.paddle1_w, z.paddle2_w);
    const int lowest = std::min(z.paddle1_h, z.paddle2_h);
    if (narrowest < ARCADE_CEILING_SPEED) {
        // TRANSLATORS: the widths in pixels, the least the rules need, then
        // the narrower paddle's.
        return fill(tr("Reguły arkadowe potrzebują paletek szerokich na co najmniej %d "
                       "pikseli, a ta ma %d."),
                    ARCADE_CEILING_SPEED, narrowest);
    }
    // TRANSLATORS: the heights in pixels, the ball's, then the lower paddle's.
    return fill(tr("Reguły arkadowe potrzebują piłki nie wyższej od paletek: piłka ma %d "
                   "pikseli, paletka %d."),
                z.ball_h, lowest);
}

void arcade_touch(MatchState& state, const Paddle& paddle, int paddle_h, int ball_h,
                  bool from_left_paddle) {
    Ball& b = state.ball;
    if (state.rally < 255) {
        ++state.rally;
    }
    const int away = from_left_paddle ? 1 : -1;
    if (state.rally == 1) {
        b.dx = away * std::abs(b.dx); // the serve's own bounce: as it came
        return;
    }
    const int returns = state.rally - 1;
    const int speed = arcade_return_speed(returns);
    b.dx = away * speed;
    b.dy = ARCADE_SEGMENT_DY[arcade_segment(b.y + ball_h / 2 - paddle.y, paddle_h)];
}

const char* rules_name(Rules rules) {
    return rules == Rules::arcade ? tr("arkadowe") : tr("klasyczne");
}

const char* rules_option_name(Rules rules) {
    return rules == Rules::arcade ? "arcade" : "classic";
}

// Matches exactly, capitals included; an unknown name leaves `rules` untouched.
bool rules_from_option_name(const std::string& name, Rules& rules) {
    if (name == "classic") {
        rules = Rules::classic;
        return true;
    }
    if (name == "arcade") {
        rules = Rules::arcade;
        return true;
    }
    return false;
}
