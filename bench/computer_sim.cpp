// Whole matches played in-process through the real rules, to measure how the
// computer's levels play: against each other, against a scripted beginner,
// and how long a demo lasts. Prints one line a figure.
//   computer_sim [MATCHES]   (default 1000)
#include "computer.h"
#include "match.h"
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

static const int TICKS_PER_MINUTE = 6000;
static const int GIVE_UP_TICKS = 60 * TICKS_PER_MINUTE; // an hour: a match that never ends

// A scripted beginner: only while the ball comes toward it, and only from
// 200 ms after it turned, it moves its paddle's centre toward the ball's
// centre where the ball is now (no prediction, no wall bounces), does not
// bother for less than 10 pixels, and serves after a second.
struct Beginner {
    int side;
    int coming_ticks = 0; // since the ball turned toward it
    int serve_wait = 0;
};
static const int BEGINNER_REACTION_TICKS = 20;
static const int BEGINNER_DEAD_ZONE_PX = 10;
static const int BEGINNER_SERVE_TICKS = 100;

static PlayerInput beginner_decide(Beginner& b, const MatchState& s, const GameAssets& a) {
    PlayerInput in{false, false, false};
    const bool holding = b.side == 1 ? s.p1_serving : s.p2_serving;
    if (holding) {
        in.serve = ++b.serve_wait >= BEGINNER_SERVE_TICKS;
        return in;
    }
    b.serve_wait = 0;
    b.coming_ticks = ball_coming_toward(s.ball, b.side) ? b.coming_ticks + 1 : 0;
    if (b.coming_ticks <= BEGINNER_REACTION_TICKS) {
        return in;
    }
    const Paddle& me = b.side == 1 ? s.p1 : s.p2;
    const BITMAP* paddle = b.side == 1 ? a.paddle1 : a.paddle2;
    const int gap = (s.ball.y + a.ball->h / 2) - (me.y + paddle->h / 2);
    in.up = gap < -BEGINNER_DEAD_ZONE_PX;
    in.down = gap > BEGINNER_DEAD_ZONE_PX;
    return in;
}

// One side of a simulated match: a computer at a level, or the beginner.
struct Agent {
    bool beginner = false;
    ComputerPlayer cpu;
    Beginner novice{};
};

static Agent computer(int side, Level level, uint64_t seed) {
    Agent agent;
    init_computer(agent.cpu, side, level, seed);
    return agent;
}

static Agent beginner(int side) {
    Agent agent;
    agent.beginner = true;
    agent.novice.side = side;
    return agent;
}

static PlayerInput decide(Agent& agent, const MatchState& s, const GameAssets& a) {
    return agent.beginner ? beginner_decide(agent.novice, s, a) : computer_decide(agent.cpu, s, a);
}

struct Result {
    int winner; // 0: not ended within GIVE_UP_TICKS
    int ticks;
};

static Result play_match(const Fixture& f, Agent left, Agent right) {
    MatchState s{};
    init_match(s);
    for (int t = 0; t < GIVE_UP_TICKS; ++t) {
        const PlayerInput p1 = decide(left, s, f.assets);
        const PlayerInput p2 = decide(right, s, f.assets);
        cue_log.events.clear();
        const int winner = play_tick(s, f.assets, TickInput{&p1, &p2});
        if (winner != 0) {
            return Result{winner, t + 1};
        }
    }
    return Result{0, GIVE_UP_TICKS};
}

static const char* name(Level level) {
    return level == Level::easy ? "easy" : level == Level::normal ? "normal" : "hard";
}

// `a` against `b`, each on either side for half the matches.
static double share_won(const Fixture& f, int matches, Agent (*make_a)(int, uint64_t),
                        Agent (*make_b)(int, uint64_t)) {
    int won = 0;
    for (int m = 0; m < matches; ++m) {
        const uint64_t seed = 1000 + static_cast<uint64_t>(m) * 2;
        const bool a_left = m % 2 == 0;
        const Result r = a_left ? play_match(f, make_a(1, seed), make_b(2, seed + 1))
                                : play_match(f, make_b(1, seed + 1), make_a(2, seed));
        won += r.winner == (a_left ? 1 : 2);
    }
    return 100.0 * won / matches;
}

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::atoi(argv[1]) : 1000;
    Fixture f;
    auto easy = [](int side, uint64_t seed) { return computer(side, Level::easy, seed); };
    auto normal = [](int side, uint64_t seed) { return computer(side, Level::normal, seed); };
    auto hard = [](int side, uint64_t seed) { return computer(side, Level::hard, seed); };
    auto novice = [](int side, uint64_t) { return beginner(side); };
    std::printf("hard beats normal: %.1f %% of %d matches (goal at least 75 %%)\n",
                share_won(f, matches, hard, normal), matches);
    std::printf("normal beats easy: %.1f %% of %d matches (goal at least 75 %%)\n",
                share_won(f, matches, normal, easy), matches);
    std::printf("beginner beats easy: %.1f %% of %d matches (goal at least 50 %%)\n",
                share_won(f, matches, novice, easy), matches);
    std::printf("beginner beats hard: %.1f %% of %d matches (goal at most 10 %%)\n",
                share_won(f, matches, novice, hard), matches);
    for (Level level : {Level::easy, Level::normal, Level::hard}) {
        int longest = 0, unended = 0;
        double total = 0;
        for (int m = 0; m < matches; ++m) {
            const uint64_t seed = 5000 + static_cast<uint64_t>(m) * 2;
            const Result r = play_match(f, computer(1, level, seed), computer(2, level, seed + 1));
            longest = std::max(longest, r.ticks);
            unended += r.winner == 0;
            total += r.ticks;
        }
        std::printf("demo at %s: longest %.1f min, mean %.1f min of game time, %d never ended "
                    "(goal at most 10 min)\n",
                    name(level), double(longest) / TICKS_PER_MINUTE,
                    total / matches / TICKS_PER_MINUTE, unended);
    }
    return 0;
}
