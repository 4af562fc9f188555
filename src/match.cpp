// The match: set-up and the rules applied once per tick, in a fixed order in
// which every step sees the changes of the steps before it.
#include "match.h"

#include "arcade.h"
#include "cues.h"
#include "kolizja.h"
#include "translation.h"

#include <algorithm>
#include <cstdlib>

static const int P1_X = 10;
static const int P2_X = 610;
static const int PADDLE_STEP = 4;
static const int BALL_START_X = 30;
static const int BALL_START_Y = 100;

static const int OUT_RIGHT_X = 624; // ball.x beyond this: out on the right
static const int OUT_LEFT_X = 0;    // ball.x at or below this: out on the left
static const int P1_SERVE_X = 30;
static const int P2_SERVE_X = 595;
static const int HELD_BALL_OFFSET = 10; // held ball y: paddle centre minus this

void init_match(MatchState& state, Rules rules) {
    state.p1 = Paddle{P1_X, PADDLE_START_Y, PADDLE_STEP, 0};
    state.p2 = Paddle{P2_X, PADDLE_START_Y, PADDLE_STEP, 0};
    state.ball = Ball{BALL_START_X, BALL_START_Y, 0, 0};
    state.p1_serving = true;
    state.p2_serving = false;
    state.rules = rules;
    state.rally = 0;
    state.show = MatchShow{};
}

// The ball left the field: it stops at the serve place of the player who
// missed, both paddles go back to the start, and the scorer gains a point
// unless the new holder already had the ball (which play never produces).
static void give_point(MatchState& state, const GameAssets& assets, TickEvents* silent, int missed,
                       int serve_x, bool& new_holder_serving, Paddle& scorer) {
    // By the arcade rules the cue comes from the side that missed.
    CueVoice voice;
    if (state.rules == Rules::arcade) {
        voice.side = missed;
    }
    if (silent) {
        ++silent->points;
        silent->point_voice = voice;
    } else {
        play_point_cue(assets, voice);
    }
    state.ball.x = serve_x;
    state.ball.dx = 0;
    state.ball.dy = 0;
    state.rally = 0;
    state.p2.y = PADDLE_START_Y;
    state.p1.y = PADDLE_START_Y;
    if (!new_holder_serving) {
        scorer.score += 1;
        new_holder_serving = true;
    }
    if (!silent) {
        pause_after_point();
    }
}

// The held ball follows its paddle, read before the paddle moves this tick,
// so a moving paddle leads its ball by one step. The division rounds toward
// zero, as C++ integer division does.
static void hold_ball(MatchState& state, const Paddle& holder, const BITMAP* paddle_image,
                      bool& serving, bool serve_key_down, int serve_dx) {
    if (!serving) {
        return;
    }
    state.ball.y = holder.y + paddle_image->h / 2 - HELD_BALL_OFFSET;
    if (serve_key_down) {
        serving = false;
        state.ball.dx = serve_dx;
        state.ball.dy = SERVE_SPEED;
        state.rally = 0;
    }
}

// Limits are tested before the move, so a paddle stepping down may end up to
// step - 1 pixels past its bottom limit.
static void move_paddle(Paddle& paddle, const BITMAP* image, bool up_down, bool down_down) {
    if (paddle.y > 0 && up_down) {
        paddle.y -= paddle.step;
    }
    if (paddle.y < FIELD_H - image->h && down_down) {
        paddle.y += paddle.step;
    }
}

// A hit only reverses dx and does not move the ball out of the paddle: a ball
// still touching next tick turns again, with the cue again. By the arcade
// rules only a ball flying toward the paddle is hit, and it leaves aimed.
static void bounce_off_paddle(MatchState& state, const GameAssets& assets, TickEvents* silent,
                              const Paddle& paddle, const BITMAP* image, bool serving,
                              bool left_paddle) {
    const Ball& b = state.ball;
    if (kolizja(paddle.x, paddle.y, image->w, image->h, b.x, b.y, assets.ball->w, assets.ball->h)) {
        if (state.rules == Rules::classic) {
            state.ball.dx = -state.ball.dx;
        } else if (left_paddle ? b.dx < 0 : b.dx > 0) {
            arcade_touch(state, paddle, image->h, assets.ball->h, left_paddle);
        } else {
            return; // leaving it already
        }
        if (!serving) {
            // By the arcade rules the cue says the speed the ball leaves at,
            // and the paddle's side.
            CueVoice voice;
            if (state.rules == Rules::arcade) {
                voice.speed = std::abs(state.ball.dx);
                voice.side = left_paddle ? 1 : 2;
            }
            if (silent) {
                ++silent->hits;
                silent->hit_voice = voice;
            } else {
                play_hit_cue(assets, voice);
            }
        }
    }
}

// The arcade match's show, after the rules' tick: a rally counted from
// its 4th return (the serve's own bounce is no return), the count kept
// RALLY_LINGER_TICKS once the rally ends, and a point's flash for
// FLASH_TICKS on the side that missed (where the new serve is held).
static const int SHOWN_FROM_RETURNS = 4;
static const int RALLY_LINGER_TICKS = 100;
static const int FLASH_TICKS = 30;

static void show_tick(MatchShow& show, int rally, int missed) {
    if (missed != 0) {
        show.flash = FLASH_TICKS;
        show.missed = static_cast<uint8_t>(missed);
        if (show.rally > 0) {
            show.linger = RALLY_LINGER_TICKS;
        }
        return;
    }
    if (show.flash > 0) {
        --show.flash;
    }
    const int returns = rally - 1;
    if (returns >= SHOWN_FROM_RETURNS) {
        show.rally = static_cast<uint8_t>(returns);
        show.linger = 0;
        show.longest = std::max(show.longest, show.rally);
    } else if (show.linger > 0 && --show.linger == 0) {
        show.rally = 0;
    }
}

// Each player's keys: up, down, serve.
enum Control { UP, DOWN, SERVE };

static bool control_of(const PlayerInput& in, Control c) {
    return c == UP ? in.up : c == DOWN ? in.down : in.serve;
}

// A person's key is read when the rule looks at it, as for a person at the
// keyboard: a serve key pressed during the pause after a point counts; the
// same control held on their game controller counts as well. Each control
// is read once a tick; what was read is noted where asked.
static bool is_down(const PlayerInput* decided, const PlayerInput* pad, const KeyBinding& keys,
                    Control c, PlayerInput* seen) {
    bool down;
    if (decided) {
        down = control_of(*decided, c);
    } else {
        const int scancode = c == UP ? keys.up : c == DOWN ? keys.down : keys.serve;
        down = key[scancode] != 0 || (pad && control_of(*pad, c));
    }
    if (seen) {
        (c == UP ? seen->up : c == DOWN ? seen->down : seen->serve) = down;
    }
    return down;
}

int play_tick(MatchState& state, const GameAssets& assets, const TickInput& input) {
    PlayerInput* seen1 = input.seen ? &input.seen[0] : nullptr;
    PlayerInput* seen2 = input.seen ? &input.seen[1] : nullptr;
    const KeyBinding& keys1 = input.keys1 ? *input.keys1 : USUAL_KEYS[0];
    const KeyBinding& keys2 = input.keys2 ? *input.keys2 : USUAL_KEYS[1];

    // 1. Ball movement.
    state.ball.x += state.ball.dx;
    state.ball.y += state.ball.dy;

    // 2. Ball out of the field; its y is left to the holder below. The side
    // that missed: 1 the left, 2 the right, 0 none.
    int missed = 0;
    if (state.ball.x > OUT_RIGHT_X) {
        missed = 2;
        give_point(state, assets, input.silent, missed, P2_SERVE_X, state.p2_serving, state.p1);
    } else if (state.ball.x <= OUT_LEFT_X) {
        missed = 1;
        give_point(state, assets, input.silent, missed, P1_SERVE_X, state.p1_serving, state.p2);
    }

    // 3-4. Held ball and serves: each serve sends the ball toward the
    // server's own paddle first, and always downward.
    const bool f = is_down(input.p1, input.pad1, keys1, SERVE, seen1);
    hold_ball(state, state.p1, assets.paddle1, state.p1_serving, f, -SERVE_SPEED);
    const bool space = is_down(input.p2, input.pad2, keys2, SERVE, seen2);
    hold_ball(state, state.p2, assets.paddle2, state.p2_serving, space, SERVE_SPEED);

    // 5. Top and bottom walls, tested after the move: the ball turns once it
    // is past a limit and is not put back inside.
    turn_at_walls(state.ball, state.rules);

    // 6. Paddles.
    // Up is read before down, as the paddle tests look at them.
    const bool w = is_down(input.p1, input.pad1, keys1, UP, seen1);
    const bool s = is_down(input.p1, input.pad1, keys1, DOWN, seen1);
    move_paddle(state.p1, assets.paddle1, w, s);
    const bool up = is_down(input.p2, input.pad2, keys2, UP, seen2);
    const bool down = is_down(input.p2, input.pad2, keys2, DOWN, seen2);
    move_paddle(state.p2, assets.paddle2, up, down);

    // 7. Paddle hits, player 1 first.
    bounce_off_paddle(state, assets, input.silent, state.p1, assets.paddle1, state.p1_serving,
                      true);
    bounce_off_paddle(state, assets, input.silent, state.p2, assets.paddle2, state.p2_serving,
                      false);

    if (state.rules == Rules::arcade) {
        show_tick(state.show, state.rally, missed);
    }

    // 8. End of the match, after the whole tick has run.
    if (state.p1.score == WINNING_SCORE) {
        return 1;
    }
    if (state.p2.score == WINNING_SCORE) {
        return 2;
    }
    return 0;
}

const char* winner_text(int winner) {
    return winner == 1 ? tr("Wygral gracz 1!") : tr("Wygral gracz 2!");
}

RuleSizes rule_sizes(const GameAssets& assets) {
    return RuleSizes{assets.ball->w,    assets.ball->h,    assets.paddle1->w,
                     assets.paddle1->h, assets.paddle2->w, assets.paddle2->h};
}

bool operator==(const RuleSizes& a, const RuleSizes& b) {
    return a.ball_w == b.ball_w && a.ball_h == b.ball_h && a.paddle1_w == b.paddle1_w &&
           a.paddle1_h == b.paddle1_h && a.paddle2_w == b.paddle2_w && a.paddle2_h == b.paddle2_h;
}

// A library bitmap ends in a flexible array of its rows; one with none is
// only its size.
static BITMAP* size_only(int w, int h) {
    BITMAP* b = static_cast<BITMAP*>(std::calloc(1, sizeof(BITMAP)));
    if (b) {
        b->w = w;
        b->h = h;
    }
    return b;
}

SizeOnlyImages::SizeOnlyImages(const RuleSizes& z) {
    assets.ball = size_only(z.ball_w, z.ball_h);
    assets.paddle1 = size_only(z.paddle1_w, z.paddle1_h);
    assets.paddle2 = size_only(z.paddle2_w, z.paddle2_h);
    if (!assets.ball || !assets.paddle1 || !assets.paddle2) {
        std::abort(); // a few bytes could not be had
    }
}

SizeOnlyImages::~SizeOnlyImages() {
    std::free(assets.ball);
    std::free(assets.paddle1);
    std::free(assets.paddle2);
}

static void hash_in(uint32_t& hash, int32_t field) {
    const uint32_t v = static_cast<uint32_t>(field);
    for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (v >> shift) & 0xffu;
        hash *= 16777619u;
    }
}

// FNV-1a over every field, each as a 32-bit value in a fixed order; the
// arcade rules' two fields after the rest, and only in their matches, so a
// classic match hashes as it always has.
uint32_t state_hash(const MatchState& state) {
    const int32_t fields[] = {state.p1.x,       state.p1.y,      state.p1.step, state.p1.score,
                              state.p2.x,       state.p2.y,      state.p2.step, state.p2.score,
                              state.ball.x,     state.ball.y,    state.ball.dx, state.ball.dy,
                              state.p1_serving, state.p2_serving};
    uint32_t hash = 2166136261u;
    for (int32_t field : fields) {
        hash_in(hash, field);
    }
    if (state.rules != Rules::classic) {
        hash_in(hash, static_cast<int32_t>(state.rules));
        hash_in(hash, state.rally);
    }
    return hash;
}
