// The arcade rules: a plain model of them written from docs/RULES.md alone,
// held against the game's rules tick for tick over many matches, and tables
// of what a return does at each segment of the paddle and at the ceiling.
#include "arcade.h"
#include "computer.h"
#include "match.h"
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

// The arcade rules as docs/RULES.md states them, one tick, sharing nothing
// with the game's code but the records.
struct PlainArcade {
    int ball_w, ball_h, pw[2], ph[2];

    static bool corner_in(int px, int py, int w, int h, int cx, int cy) {
        return px < cx && cx <= px + w && py <= cy && cy <= py + h;
    }
    bool touches(const Paddle& p, int side, const Ball& b) const {
        const int w = pw[side], h = ph[side];
        return corner_in(p.x, p.y, w, h, b.x, b.y) ||
               corner_in(p.x, p.y, w, h, b.x, b.y + ball_h) ||
               corner_in(p.x, p.y, w, h, b.x + ball_w, b.y) ||
               corner_in(p.x, p.y, w, h, b.x + ball_w, b.y + ball_h);
    }

    void point(MatchState& s, int serve_x, bool& holder, Paddle& scorer) const {
        s.ball.x = serve_x;
        s.ball.dx = s.ball.dy = 0;
        s.rally = 0;
        s.p1.y = s.p2.y = 200;
        if (!holder) {
            ++scorer.score;
            holder = true;
        }
    }

    void hold(MatchState& s, const Paddle& p, int side, bool& serving, bool serve, int dx) const {
        if (!serving) {
            return;
        }
        s.ball.y = p.y + ph[side] / 2 - 10;
        if (serve) {
            serving = false;
            s.ball.dx = dx;
            s.ball.dy = 5;
            s.rally = 0;
        }
    }

    void move(Paddle& p, int side, const PlayerInput& in) const {
        if (p.y > 0 && in.up) {
            p.y -= 4;
        }
        if (p.y < 480 - ph[side] && in.down) {
            p.y += 4;
        }
    }

    void hit(MatchState& s, const Paddle& p, int side) const {
        Ball& b = s.ball;
        const bool toward = side == 0 ? b.dx < 0 : b.dx > 0;
        if (!touches(p, side, b) || !toward) {
            return;
        }
        if (s.rally < 255) {
            ++s.rally;
        }
        const int away = side == 0 ? 1 : -1;
        if (s.rally == 1) {
            b.dx = -b.dx;
            return;
        }
        static const int dy_by_segment[8] = {-6, -4, -2, -1, 1, 2, 4, 6};
        const int returns = s.rally - 1;
        b.dx = away * std::min(12, 5 + returns / 2);
        int met = b.y + ball_h / 2 - p.y;
        met = std::max(0, std::min(ph[side] - 1, met));
        b.dy = dy_by_segment[met * 8 / ph[side]];
    }

    int tick(MatchState& s, const PlayerInput& one, const PlayerInput& two) const {
        s.ball.x += s.ball.dx;
        s.ball.y += s.ball.dy;
        if (s.ball.x > 624) {
            point(s, 595, s.p2_serving, s.p1);
        } else if (s.ball.x <= 0) {
            point(s, 30, s.p1_serving, s.p2);
        }
        hold(s, s.p1, 0, s.p1_serving, one.serve, -5);
        hold(s, s.p2, 1, s.p2_serving, two.serve, 5);
        if (s.ball.y > 465 && s.ball.dy > 0) {
            s.ball.dy = -s.ball.dy;
        } else if (s.ball.y < 0 && s.ball.dy < 0) {
            s.ball.dy = -s.ball.dy;
        }
        move(s.p1, 0, one);
        move(s.p2, 1, two);
        hit(s, s.p1, 0);
        hit(s, s.p2, 1);
        return s.p1.score == 10 ? 1 : s.p2.score == 10 ? 2 : 0;
    }
};

bool same_state(const MatchState& a, const MatchState& b) {
    return a.p1.y == b.p1.y && a.p1.score == b.p1.score && a.p2.y == b.p2.y &&
           a.p2.score == b.p2.score && a.ball.x == b.ball.x && a.ball.y == b.ball.y &&
           a.ball.dx == b.ball.dx && a.ball.dy == b.ball.dy && a.p1_serving == b.p1_serving &&
           a.p2_serving == b.p2_serving && a.rally == b.rally && a.rules == b.rules;
}

// A player who reads where the ball will arrive and goes there, off by a
// little, and now and then by too much or standing still: long rallies at
// the ceiling and points lost at every segment of the paddle.
struct Follower {
    std::mt19937 random;
    int side;
    int error = 0;
    bool was_coming = false;
    PlayerInput decide(const MatchState& s, int ph) {
        const Paddle& me = side == 0 ? s.p1 : s.p2;
        PlayerInput in{false, false, random() % 90 == 0};
        const bool coming = side == 0 ? s.ball.dx < 0 : s.ball.dx > 0;
        if (coming && !was_coming) {
            const int spread = std::max(1, ph / 3);
            error = random() % 40 == 0 ? static_cast<int>(random() % 241) - 120
                                       : static_cast<int>(random() % (2 * spread + 1)) - spread;
        }
        was_coming = coming;
        if (!coming || random() % 50 == 0) {
            return in;
        }
        Ball b = s.ball; // straight on, off the walls, to the paddle's column
        for (int t = 0; t < 200 && (side == 0 ? b.x > 30 : b.x < 600); ++t) {
            b.x += b.dx;
            b.y += b.dy;
            if ((b.y > 465 && b.dy > 0) || (b.y < 0 && b.dy < 0)) {
                b.dy = -b.dy;
            }
        }
        const int target = b.y + 7 - ph / 2 + error;
        in.up = me.y > target + 2;
        in.down = me.y < target - 2;
        return in;
    }
};

} // namespace

// Many matches with paddles and balls of sizes the arcade rules accept, the
// game's and the model's states compared after every tick.
TEST(Arcade, TheGamesRulesAreThePlainModelsTickForTick) {
    struct Sizes {
        int ball_w, ball_h, pw1, ph1, pw2, ph2;
    };
    const Sizes sizes[] = {
        {15, 15, 20, 80, 20, 80}, // the game's own
        {15, 15, 12, 15, 12, 15}, // the smallest paddles for this ball
        {1, 1, 12, 1, 30, 200},   {40, 9, 12, 120, 50, 9}, {3, 60, 64, 61, 13, 60},
    };
    long ticks_compared = 0, returns_at_ceiling = 0;
    for (const Sizes& z : sizes) {
        Fixture f(z.pw1, z.ph1);
        resize_image(f.assets.paddle2, z.pw2, z.ph2);
        resize_image(f.assets.ball, z.ball_w, z.ball_h);
        ASSERT_TRUE(arcade_accepts(rule_sizes(f.assets)));
        const PlainArcade model{z.ball_w, z.ball_h, {z.pw1, z.pw2}, {z.ph1, z.ph2}};
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << "ball " << z.ball_w << "x" << z.ball_h << ", paddles " << z.pw1 << "x"
                         << z.ph1 << " and " << z.pw2 << "x" << z.ph2 << ", seed " << seed);
            MatchState game{}, plain{};
            init_match(game, Rules::arcade);
            init_match(plain, Rules::arcade);
            Follower one{std::mt19937(seed), 0}, two{std::mt19937(seed * 7919u), 1};
            TickEvents silent;
            TickInput input;
            input.silent = &silent;
            for (int t = 0; t < 60000; ++t) {
                const PlayerInput a = one.decide(game, z.ph1);
                const PlayerInput b = two.decide(game, z.ph2);
                input.p1 = &a;
                input.p2 = &b;
                const int won = play_tick(game, f.assets, input);
                const int won_plain = model.tick(plain, a, b);
                ++ticks_compared;
                returns_at_ceiling += std::abs(game.ball.dx) == ARCADE_CEILING_SPEED ? 1 : 0;
                ASSERT_TRUE(same_state(game, plain)) << "tick " << t;
                ASSERT_EQ(won, won_plain) << "tick " << t;
                if (won != 0) {
                    break;
                }
            }
        }
    }
    EXPECT_GT(ticks_compared, 1000000);
    EXPECT_GT(returns_at_ceiling, 10000) << "the rallies reach the ceiling";
}

// Each segment of the game's paddle, met by the ball's centre, and the speed
// a return leaves with as the rally goes on.
TEST(Arcade, AReturnIsAimedBySegmentAndSpedByTheRally) {
    Fixture f; // 20x80 paddles, a 15x15 ball
    const PlayerInput none{false, false, false};
    TickInput still;
    still.p1 = still.p2 = &none;
    struct Case {
        int centre_from_top; // where the ball's centre meets the left paddle
        int dy;
    };
    const Case cases[] = {{-7, -6}, {0, -6},  {9, -6},  {10, -4}, {19, -4}, {20, -2},
                          {29, -2}, {30, -1}, {39, -1}, {40, 1},  {49, 1},  {50, 2},
                          {59, 2},  {60, 4},  {69, 4},  {70, 6},  {79, 6},  {86, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre at " << c.centre_from_top);
        // The ball flies left into the paddle at y 200; its centre is y + 7.
        MatchState s = arcade_in_play(31, 200 + c.centre_from_top - 7 + 1, -1, -1, 1);
        play_tick(s, f.assets, still);
        EXPECT_EQ(s.ball.dx, 5) << "the first return leaves at the serve's speed";
        EXPECT_EQ(s.ball.dy, c.dy);
        EXPECT_EQ(s.rally, 2);
    }
    // The n-th return, n counted from 1: 5, 5, 6, 6, ... up to 12.
    for (int returns = 1; returns <= 30; ++returns) {
        MatchState s = arcade_in_play(605, 240, 5, 0, returns); // into the right paddle
        play_tick(s, f.assets, still);
        EXPECT_EQ(s.ball.dx, -std::min(ARCADE_CEILING_SPEED, 5 + returns / 2))
            << "return " << returns;
    }
}

// The serve's own bounce off the server's paddle turns the ball only; a ball
// leaving a paddle is not hit again; the rally starts again at every serve.
TEST(Arcade, TheServeBouncesAsItCameAndAPointStartsAgain) {
    Fixture f;
    MatchState s{};
    init_match(s, Rules::arcade);
    s.rally = 9; // whatever a rally before left
    PlayerInput serve{false, false, true}, none{false, false, false};
    TickEvents silent;
    TickInput in;
    in.p1 = &serve;
    in.p2 = &none;
    in.silent = &silent;
    play_tick(s, f.assets, in); // served toward its own paddle, which it touches at once
    EXPECT_EQ(s.ball.dx, 5) << "turned";
    EXPECT_EQ(s.ball.dy, 5) << "not aimed";
    EXPECT_EQ(s.rally, 1);
    in.p1 = &none;
    for (int t = 0; t < 3; ++t) {
        play_tick(s, f.assets, in);
    }
    EXPECT_EQ(s.ball.dx, 5);
    EXPECT_EQ(s.rally, 1);
    EXPECT_EQ(silent.hits, 1) << "one touch, however long the ball stays in the paddle";
}

// A ball left past a wall by a paddle's aim turns back once and only once:
// it never shakes there.
TEST(Arcade, TheWallsTurnABallOnlyWhenItGoesOut) {
    struct Case {
        int y, dy, dy_after;
    };
    const Case cases[] = {{-3, -6, 6}, {-3, 1, 1}, {470, 6, -6}, {470, -1, -1}, {200, -6, -6}};
    for (const Case& c : cases) {
        Ball b{300, c.y, 5, c.dy};
        turn_at_walls(b, Rules::arcade);
        EXPECT_EQ(b.dy, c.dy_after) << "y " << c.y << ", dy " << c.dy;
    }
    Ball classic{300, -3, 5, 5}; // the classic rules turn it whichever way it goes
    turn_at_walls(classic, Rules::classic);
    EXPECT_EQ(classic.dy, -5);
}

// The sizes the arcade rules accept, at both ends; and at the ceiling, for
// every accepted width, a ball flying at a paddle that covers its rows is
// hit, whatever column it starts from.
TEST(Arcade, AcceptedSizesAndNoBallPassesAPaddleAtTheCeiling) {
    const RuleSizes game{15, 15, 20, 80, 20, 80};
    EXPECT_TRUE(arcade_accepts(game));
    struct Case {
        RuleSizes z;
        bool accepted;
    };
    const int c = ARCADE_CEILING_SPEED;
    const Case cases[] = {
        {{15, 15, c, 80, 20, 80}, true},      {{15, 15, c - 1, 80, 20, 80}, false},
        {{15, 15, 20, 80, c - 1, 80}, false}, {{15, 80, 20, 80, 20, 80}, true},
        {{15, 81, 20, 80, 20, 80}, false},    {{15, 81, 20, 90, 20, 80}, false},
        {{300, 1, c, 1, c, 1}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(arcade_accepts(k.z), k.accepted)
            << "paddles " << k.z.paddle1_w << "x" << k.z.paddle1_h << ", " << k.z.paddle2_w << "x"
            << k.z.paddle2_h << ", ball " << k.z.ball_w << "x" << k.z.ball_h;
        if (!k.accepted) {
            EXPECT_FALSE(arcade_refusal(k.z).empty());
        }
    }
    for (int ball_w : {1, 5, 15, 40}) {
        for (int pw : {c, c + 1, 20, 64}) {
            Fixture f(pw, 80);
            resize_image(f.assets.paddle2, pw, 80);
            resize_image(f.assets.ball, ball_w, 15);
            for (int phase = 0; phase < c; ++phase) {
                SCOPED_TRACE(testing::Message() << "ball " << ball_w << " wide, paddles " << pw
                                                << ", phase " << phase);
                MatchState left = arcade_in_play(200 + phase, 230, -c, 0, 30);
                MatchState right = arcade_in_play(400 - phase, 230, c, 0, 30);
                const PlayerInput none{false, false, false};
                TickEvents silent;
                TickInput in;
                in.p1 = in.p2 = &none;
                in.silent = &silent;
                for (int t = 0; t < 40 && left.ball.dx < 0; ++t) {
                    play_tick(left, f.assets, in);
                }
                for (int t = 0; t < 40 && right.ball.dx > 0; ++t) {
                    play_tick(right, f.assets, in);
                }
                EXPECT_EQ(left.p2.score, 0) << "the left paddle was passed";
                EXPECT_EQ(left.ball.dx, c);
                EXPECT_EQ(right.p1.score, 0) << "the right paddle was passed";
                EXPECT_EQ(right.ball.dx, -c);
            }
        }
    }
}

// A classic match is what it always was: the state's hash leaves the arcade
// fields out, and a ball in a paddle turns every tick it touches.
TEST(Arcade, ClassicMatchesHashAndTurnAsBefore) {
    MatchState classic{}, arcade{};
    init_match(classic);
    init_match(arcade, Rules::arcade);
    EXPECT_EQ(classic.rules, Rules::classic);
    EXPECT_NE(state_hash(classic), state_hash(arcade));
    MatchState rally_noted = classic;
    rally_noted.rally = 3;
    EXPECT_EQ(state_hash(classic), state_hash(rally_noted));
    EXPECT_EQ(state_hash(classic), 0x323a7e5cu) << "the hash a classic match has always had";
}

// The computer reads an arcade flight as the rules fly it, walls and all
// (a ball left past a wall going inward slowly is not turned again), and
// takes its level's traits for the rules of the match it plays.
TEST(Arcade, TheComputerPredictsArcadeFlightsAndTakesItsMatchsRules) {
    Fixture f;
    struct Case {
        int x, y, dx, dy;
    };
    const Case cases[] = {{300, -3, -9, 1}, {300, 470, 12, -1}, {100, 200, 7, 6}, {500, 5, -5, -6}};
    const PlayerInput none{false, false, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ball at " << c.x << "," << c.y << " flying " << c.dx << "," << c.dy);
        MatchState s = arcade_in_play(c.x, c.y, c.dx, c.dy, 5);
        const int side = c.dx < 0 ? 1 : 2;
        const Arrival predicted = predict_arrival(s.ball, side, s, f.assets);
        TickInput in;
        in.p1 = in.p2 = &none;
        TickEvents silent;
        in.silent = &silent;
        for (int t = 0; t < predicted.ticks; ++t) {
            play_tick(s, f.assets, in);
        }
        EXPECT_EQ(s.ball.y, predicted.y) << "after " << predicted.ticks << " ticks";
    }
    MatchState arcade{};
    init_match(arcade, Rules::arcade);
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::master, 1);
    EXPECT_EQ(cpu.traits.misread_per_mille, level_traits(Level::master).misread_per_mille);
    computer_decide(cpu, arcade, f.assets);
    EXPECT_EQ(cpu.rules, Rules::arcade);
    EXPECT_EQ(cpu.traits.misread_per_mille,
              level_traits(Level::master, Rules::arcade).misread_per_mille);
    EXPECT_NE(level_traits(Level::master, Rules::arcade).misread_per_mille,
              level_traits(Level::master).misread_per_mille);
}

// Each cue says what its tick did, the same when played and when counted
// silently: by the arcade rules a hit the speed the ball leaves at and its
// paddle's side, a point the side that missed; by the classic rules
// nothing.
TEST(Arcade, EachCueSaysTheSpeedAndSideOfItsTickPlayedOrCounted) {
    Fixture f;
    const PlayerInput none{false, false, false};
    auto tick = [&](MatchState s, bool silent, MatchState& after) {
        TickEvents events;
        TickInput in;
        in.p1 = in.p2 = &none;
        if (silent) {
            in.silent = &events;
        }
        cue_log.events.clear();
        play_tick(s, f.assets, in);
        after = s;
        if (silent) {
            return events;
        }
        TickEvents heard;
        for (const CueEvent& e : cue_log.events) {
            if (e.cue == Cue::hit) {
                ++heard.hits;
                heard.hit_voice = e.voice;
            } else if (e.cue == Cue::point) {
                ++heard.points;
                heard.point_voice = e.voice;
            }
        }
        return heard;
    };
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "counted" : "played");
        for (int returns = 1; returns <= 16; ++returns) {
            MatchState after;
            const TickEvents right = tick(arcade_in_play(605, 240, 5, 0, returns), silent, after);
            ASSERT_EQ(right.hits, 1);
            EXPECT_EQ(right.hit_voice.speed, -after.ball.dx) << "return " << returns;
            EXPECT_EQ(right.hit_voice.side, 2);
            const TickEvents left = tick(arcade_in_play(31, 240, -5, 0, returns), silent, after);
            ASSERT_EQ(left.hits, 1);
            EXPECT_EQ(left.hit_voice.speed, after.ball.dx);
            EXPECT_EQ(left.hit_voice.side, 1);
        }
        MatchState after;
        const TickEvents past_right = tick(arcade_in_play(700, 10, 5, 0, 3), silent, after);
        ASSERT_EQ(past_right.points, 1);
        EXPECT_EQ(past_right.point_voice.side, 2) << "the right side missed";
        const TickEvents past_left = tick(arcade_in_play(-40, 10, -5, 0, 3), silent, after);
        ASSERT_EQ(past_left.points, 1);
        EXPECT_EQ(past_left.point_voice.side, 1);
        MatchState classic = arcade_in_play(605, 240, 5, 0, 9);
        classic.rules = Rules::classic;
        const TickEvents plain = tick(classic, silent, after);
        ASSERT_EQ(plain.hits, 1);
        EXPECT_EQ(plain.hit_voice.speed, 0);
        EXPECT_EQ(plain.hit_voice.side, 0);
        classic.ball = Ball{700, 10, 5, 0};
        const TickEvents classic_point = tick(classic, silent, after);
        ASSERT_EQ(classic_point.points, 1);
        EXPECT_EQ(classic_point.point_voice.side, 0);
    }
}

// What the arcade match shows, worked out tick by tick from the match: a
// rally counted from its 4th return, the count kept 100 ticks after the
// point that ends it, the point's flash for 30 ticks on the side that
// missed, the match's longest rally; none of it in the hash, and nothing of
// it by the classic rules.
TEST(Arcade, TheShowIsWorkedOutFromTheMatchAndHashesNothing) {
    Fixture f;
    const PlayerInput none{false, false, false};
    TickInput still;
    still.p1 = still.p2 = &none;
    TickEvents quiet;
    still.silent = &quiet;
    // Returns 3, then 4, into the right paddle: counted from the 4th.
    MatchState s = arcade_in_play(605, 240, 5, 0, 3);
    play_tick(s, f.assets, still);
    EXPECT_EQ(s.rally, 4);
    EXPECT_EQ(s.show.rally, 0) << "three returns: not yet";
    s = arcade_in_play(605, 240, 5, 0, 4);
    play_tick(s, f.assets, still);
    EXPECT_EQ(s.show.rally, 4);
    EXPECT_EQ(s.show.longest, 4);
    // The ball flies past the left paddle: the point, the flash on the left
    // (who missed), the count kept.
    s.ball = Ball{4, 10, -5, 0};
    MatchState without_show = s;
    without_show.show = MatchShow{};
    play_tick(s, f.assets, still);
    play_tick(without_show, f.assets, still);
    EXPECT_EQ(state_hash(s), state_hash(without_show)) << "the show hashes nothing";
    EXPECT_EQ(s.p2.score, 1);
    EXPECT_EQ(s.show.flash, 30);
    EXPECT_EQ(s.show.missed, 1);
    EXPECT_EQ(s.show.rally, 4);
    for (int t = 1; t <= 100; ++t) {
        play_tick(s, f.assets, still); // player 1 holds the ball, nobody serves
        EXPECT_EQ(s.show.flash, std::max(0, 30 - t)) << "tick " << t;
        EXPECT_EQ(s.show.rally, t < 100 ? 4 : 0) << "tick " << t;
    }
    EXPECT_EQ(s.show.longest, 4) << "kept for the match's end";
    // By the classic rules nothing of it.
    MatchState classic = arcade_in_play(605, 240, 5, 0, 9);
    classic.rules = Rules::classic;
    play_tick(classic, f.assets, still);
    classic.ball = Ball{700, 10, 5, 0};
    play_tick(classic, f.assets, still);
    EXPECT_EQ(classic.show.rally + classic.show.flash + classic.show.longest, 0);
}
