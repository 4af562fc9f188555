// The network game without a network: two sides' rollback run against each
// other through a simulated link that delays, drops, duplicates and
// reorders, and the messages between them, byte by byte.
#include "computer.h"
#include "net_message.h"
#include "net_sim.h"
#include "rollback.h"
#include "support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>

// --- the messages ---------------------------------------------------------

TEST(NetMessage, EveryMessageReadsBackAsWritten) {
    NetHello hello;
    hello.game_version = "1.0.0";
    hello.sizes = RuleSizes{15, 15, 20, 80, 21, 81};
    const std::vector<uint8_t> h = encode_hello(hello);
    NetHello h2;
    ASSERT_TRUE(decode_hello(h.data(), h.size(), h2));
    EXPECT_EQ(h2.game_version, "1.0.0");
    EXPECT_TRUE(h2.sizes == hello.sizes);
    EXPECT_EQ(h2.protocol, NET_PROTOCOL);
    EXPECT_EQ(h2.rules, Rules::classic);
    // An arcade game's greeting: one byte more; a classic one ends before it,
    // as before there were other rules, and a byte of no known rules is no
    // greeting.
    hello.rules = Rules::arcade;
    std::vector<uint8_t> arcade = encode_hello(hello);
    ASSERT_EQ(arcade.size(), h.size() + 1);
    EXPECT_TRUE(std::equal(h.begin(), h.end(), arcade.begin()));
    ASSERT_TRUE(decode_hello(arcade.data(), arcade.size(), h2));
    EXPECT_EQ(h2.rules, Rules::arcade);
    EXPECT_TRUE(h2.sizes == hello.sizes);
    for (const uint8_t other : {uint8_t{0}, uint8_t{3}, uint8_t{255}}) {
        arcade.back() = other;
        EXPECT_FALSE(decode_hello(arcade.data(), arcade.size(), h2)) << int(other);
    }
    // A joining game that plays by the host's rules says so in that byte.
    hello.follows_host = true;
    const std::vector<uint8_t> follows = encode_hello(hello);
    ASSERT_EQ(follows.size(), h.size() + 1);
    ASSERT_TRUE(decode_hello(follows.data(), follows.size(), h2));
    EXPECT_TRUE(h2.follows_host);

    for (int count : {1, 2, 7, NET_MAX_INPUTS}) {
        NetInputs in;
        in.ticks_run = 123456;
        in.holds_of_yours = 654321;
        in.ahead = -5;
        in.confirmed_tick = 99;
        in.confirmed_hash = 0xdeadbeef;
        in.first = 4000000000u;
        in.count = count;
        for (int i = 0; i < count; ++i) {
            in.bits[i] = static_cast<uint8_t>((i * 5 + 3) % 8);
        }
        const std::vector<uint8_t> bytes = encode_inputs(in);
        ASSERT_LE(bytes.size(), NET_MAX_MESSAGE);
        NetInputs out;
        ASSERT_TRUE(decode_inputs(bytes.data(), bytes.size(), out)) << count;
        EXPECT_EQ(encode_inputs(out), bytes);
        EXPECT_EQ(out.ahead, -5);
        EXPECT_EQ(out.first, 4000000000u);
    }
    bool held = false;
    const std::vector<uint8_t> hold = encode_hold(true);
    ASSERT_TRUE(decode_hold(hold.data(), hold.size(), held));
    EXPECT_TRUE(held);
    const std::vector<uint8_t> start = encode_start();
    EXPECT_TRUE(decode_start(start.data(), start.size()));
    const std::vector<uint8_t> rematch = encode_rematch(true);
    bool wanted = false;
    ASSERT_TRUE(decode_rematch(rematch.data(), rematch.size(), wanted));
    EXPECT_TRUE(wanted);
    for (const std::vector<uint8_t>& m : {h, hold, start, rematch}) {
        EXPECT_EQ(message_kind(m.data(), m.size()), m[0]);
    }
}

TEST(NetMessage, AnythingButAWholeValidMessageIsRefused) {
    NetInputs in;
    in.count = 3;
    in.bits[0] = 1;
    const std::vector<uint8_t> good = encode_inputs(in);
    NetHello hello;
    hello.game_version = "1.0.0";
    hello.sizes = RuleSizes{15, 15, 20, 80, 20, 80};
    const std::vector<uint8_t> greeting = encode_hello(hello);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows = {{"empty", {}}, {"an unknown kind", {9, 0, 0}}};
    for (size_t n = 0; n < good.size(); ++n) {
        rows.push_back({"inputs cut short", std::vector<uint8_t>(good.begin(), good.begin() + n)});
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    rows.push_back({"inputs with a byte too many", longer});
    std::vector<uint8_t> eighth_bit = good;
    eighth_bit.back() = 0x08;
    rows.push_back({"an input with its fourth bit set", eighth_bit});
    std::vector<uint8_t> odd_half = good;
    odd_half.back() = static_cast<uint8_t>(odd_half.back() | 0x10);
    rows.push_back({"an input past the count", odd_half});
    std::vector<uint8_t> none = good;
    none[22] = 0;
    rows.push_back({"no inputs", none});
    std::vector<uint8_t> too_many = good;
    too_many[22] = NET_MAX_INPUTS + 1;
    rows.push_back({"more inputs than a message holds", too_many});
    for (size_t n = 0; n < greeting.size(); ++n) {
        rows.push_back(
            {"a greeting cut short", std::vector<uint8_t>(greeting.begin(), greeting.begin() + n)});
    }
    std::vector<uint8_t> magic = greeting;
    magic[2] = 'X';
    rows.push_back({"another program's greeting", magic});
    std::vector<uint8_t> zero_size = greeting;
    zero_size[zero_size.size() - 1] = 0;
    zero_size[zero_size.size() - 2] = 0;
    rows.push_back({"a paddle of no size", zero_size});
    std::vector<uint8_t> control = greeting;
    control[8] = '\n';
    rows.push_back({"a version that is not text", control});
    rows.push_back({"a hold of 2", {3, 2}});
    rows.push_back({"a start with more", {4, 0}});
    rows.push_back({"a rematch of 2", {5, 2}});
    rows.push_back({"a rematch cut", {5}});
    rows.push_back({"a kind past the last", {6, 0}});
    for (const Row& r : rows) {
        EXPECT_EQ(message_kind(r.bytes.data(), r.bytes.size()), 0) << r.name;
    }
}

TEST(NetMessage, TheDifferenceBetweenTwoGamesIsNamed) {
    NetHello a;
    a.game_version = "1.0.0";
    a.sizes = RuleSizes{15, 15, 20, 80, 20, 80};
    NetHello b = a;
    EXPECT_EQ(hello_difference(a, b), "");
    b.sizes.paddle2_h = 100;
    EXPECT_NE(hello_difference(a, b).find("20x100"), std::string::npos) << hello_difference(a, b);
    b = a;
    b.game_version = "1.1.0";
    EXPECT_NE(hello_difference(a, b).find("1.1.0"), std::string::npos);
    b = a;
    b.protocol = 2;
    EXPECT_NE(hello_difference(a, b).find("protokolu"), std::string::npos);
    b = a;
    b.rules = Rules::arcade;
    EXPECT_EQ(hello_difference(a, b), "Inne reguły gry: tu klasyczne, u drugiego gracza arkadowe.");
    EXPECT_EQ(hello_difference(b, a), "Inne reguły gry: tu arkadowe, u drugiego gracza klasyczne.");
    b.follows_host = true; // a joiner that takes the host's rules, whichever
    EXPECT_EQ(hello_difference(a, b), "");
    EXPECT_EQ(hello_difference(b, a), "");
}

// --- two sides through a simulated link -----------------------------------

// The match the confirmed inputs give when played by the rules alone.
static std::vector<uint32_t> replayed(const std::vector<std::array<PlayerInput, 2>>& inputs,
                                      const GameAssets& assets, int& winner) {
    MatchState state;
    init_match(state);
    std::vector<uint32_t> hashes;
    winner = 0;
    for (const std::array<PlayerInput, 2>& in : inputs) {
        TickEvents events;
        TickInput input;
        input.p1 = &in[0];
        input.p2 = &in[1];
        input.silent = &events;
        const int w = play_tick(state, assets, input);
        hashes.push_back(state_hash(state));
        if (w) {
            winner = w;
            break;
        }
    }
    return hashes;
}

class NetMatch : public ::testing::TestWithParam<LinkConditions> {};

// Both computers play a whole match through the link: both sides confirm
// the same state at every tick, the same as the rules give for those
// inputs, with the same winner; a tick's cues are played once, and the
// wrong or missing ones are only those a correction changed.
TEST_P(NetMatch, BothSidesConfirmTheSameMatchTickForTick) {
    start_library_without_display();
    Fixture f;
    const LinkConditions c = GetParam();
    Sim sim(c, 42);
    MatchState start;
    init_match(start);
    start_sides(sim, Level::easy, 7, start);
    sim.run(f.assets, 15 * 60 * 1000.0, 120);
    const SimSide& a = sim.side[0];
    const SimSide& b = sim.side[1];
    ASSERT_NE(a.winner, 0) << "no end in 15 minutes";
    EXPECT_EQ(a.winner, b.winner);
    ASSERT_EQ(a.hashes.size(), b.hashes.size());
    for (size_t t = 0; t < a.hashes.size(); ++t) {
        ASSERT_EQ(a.hashes[t], b.hashes[t]) << "tick " << t;
    }
    int winner = 0;
    EXPECT_EQ(replayed(a.inputs, f.assets, winner), a.hashes);
    EXPECT_EQ(winner, a.winner);
    EXPECT_FALSE(a.rb.mismatch || b.rb.mismatch);
    for (const SimSide* s : {&a, &b}) {
        const NetFigures& g = s->rb.figures;
        EXPECT_EQ(s->cues_played, g.cues_heard - g.cues_missing + g.cues_wrong);
        EXPECT_LE(g.deepest, NET_MAX_AHEAD);
        if (c.one_way_ms == 0 && c.jitter_ms == 0) {
            // Only the tick the other has not yet run is ever guessed.
            EXPECT_LE(g.deepest, 1);
        }
    }
    EXPECT_LE(sim.max_lead, static_cast<int>(c.one_way_ms + c.jitter_ms) / 10 + 3);
    // Bytes each way, payloads only: a tenth of the 10 kB/s allowed leaves
    // room for ENet's and UDP's headers.
    const double seconds = sim.now / 1000.0;
    EXPECT_LT(static_cast<double>(sim.sent[0]) / seconds, 5000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Links, NetMatch,
    ::testing::Values(LinkConditions{"same_machine", 0, 0, 0, 0},
                      LinkConditions{"rtt40_loss2", 20, 0, 0.02, 0},
                      LinkConditions{"rtt100_loss5", 50, 0, 0.05, 0},
                      LinkConditions{"rtt100_jitter_dup_loss5", 40, 20, 0.05, 0.05},
                      LinkConditions{"rtt300_loss10", 150, 30, 0.10, 0.02}),
    [](const ::testing::TestParamInfo<LinkConditions>& row) { return row.param.name; });

// Two clocks that run apart (one 0.5 % fast) and start apart: over ten
// minutes neither match gets more than a few ticks ahead of the other.
TEST(NetClock, TheFastClockWaitsForTheSlowOne) {
    start_library_without_display();
    Fixture f;
    for (double fast : {1.005, 1.0001, 0.995}) {
        Sim sim(LinkConditions{"rtt100", 50, 10, 0.02, 0}, 3);
        MatchState start;
        init_match(start);
        start_sides(sim, Level::easy, 1, start);
        sim.side[0].computer = sim.side[1].computer = false; // nobody serves: no end
        sim.side[0].tick_ms = 10.0 / fast;
        sim.run(f.assets, 10 * 60 * 1000.0, 300, 5000);
        EXPECT_LE(sim.max_lead, 3) << fast;
        const double lead = std::abs(clock_lead(sim.side[0].rb));
        EXPECT_LE(lead, 3.0) << fast;
        EXPECT_GT(sim.side[0].rb.figures.clock_waits + sim.side[1].rb.figures.clock_waits, 0);
    }
}

// One side's state changed behind the rules' back: both sides find out
// from the hashes of the confirmed states, within a round trip or two.
TEST(NetCheck, ADifferenceInTheConfirmedStateIsCaughtOnBothSides) {
    start_library_without_display();
    Fixture f;
    Sim sim(LinkConditions{"rtt40", 20, 5, 0, 0}, 9);
    MatchState start;
    init_match(start);
    start_sides(sim, Level::normal, 2, start);
    sim.run(f.assets, 3000);
    ASSERT_FALSE(sim.side[0].rb.mismatch || sim.side[1].rb.mismatch);
    Rollback& a = sim.side[0].rb;
    a.before[a.ticks % NET_WINDOW].p2.score += 1; // as a bit flipped in memory would
    const uint32_t changed_at = a.ticks;
    sim.run(f.assets, 4000);
    EXPECT_TRUE(sim.side[0].rb.mismatch);
    EXPECT_TRUE(sim.side[1].rb.mismatch);
    EXPECT_GE(sim.side[1].rb.mismatch_tick, changed_at);
    EXPECT_FALSE(can_run_tick(a));
}

// What the other says is taken only where it continues what is known and
// fits the window: a stale, duplicated, far-future or lying message
// changes nothing of the match and cannot make this side wait.
TEST(NetInputsIn, OnlyInputsThatContinueWhatIsKnownAreTaken) {
    start_library_without_display();
    Fixture f;
    MatchState start;
    init_match(start);
    Rollback rb;
    init_rollback(rb, 1, 0, start);
    for (int i = 0; i < 10; ++i) {
        TickCues live;
        run_next_tick(rb, f.assets, PlayerInput{}, live);
    }
    NetInputs in;
    in.first = 0;
    in.count = 5;
    in.holds_of_yours = 3;
    in.ticks_run = 5;
    in.confirmed_hash = state_hash(start);
    ASSERT_TRUE(take_inputs(rb, in));
    TickCues late;
    correct(rb, f.assets, late);
    EXPECT_EQ(rb.remote_known, 5u);
    EXPECT_EQ(rb.confirmed, 5u);
    EXPECT_EQ(rb.acked, 3u);
    const Rollback before = rb;
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(rb.remote_known, before.remote_known) << what;
        EXPECT_EQ(rb.confirmed, before.confirmed) << what;
        EXPECT_EQ(rb.ticks, before.ticks) << what;
        EXPECT_EQ(rb.first_wrong, -1) << what;
        EXPECT_TRUE(can_run_tick(rb)) << what;
    };
    // The same message again, and an older one.
    EXPECT_FALSE(take_inputs(rb, in)) << "duplicate";
    unchanged("duplicate");
    in.first = 1;
    in.count = 2;
    EXPECT_FALSE(take_inputs(rb, in));
    unchanged("stale");
    // A gap: inputs that do not follow the last one held.
    in.first = 7;
    in.count = 3;
    EXPECT_FALSE(take_inputs(rb, in));
    unchanged("gap");
    // Far in the future.
    in.first = 4000000000u;
    EXPECT_FALSE(take_inputs(rb, in));
    unchanged("far future");
    // Claims to hold more of this side's inputs than there are, and a
    // clock a world away.
    in.first = 0;
    in.count = 1;
    in.holds_of_yours = 1000000;
    in.ticks_run = 3000000000u;
    EXPECT_FALSE(take_inputs(rb, in));
    EXPECT_EQ(rb.acked, 3u);
    EXPECT_EQ(rb.remote_ticks, before.remote_ticks);
    unchanged("lies");
    // Inputs running past what the window can keep stop at its end.
    Rollback fresh;
    init_rollback(fresh, 2, 0, start);
    for (uint32_t first = 0; first < 4 * NET_WINDOW; first += NET_MAX_INPUTS) {
        NetInputs flood;
        flood.first = first;
        flood.count = NET_MAX_INPUTS;
        take_inputs(fresh, flood);
    }
    EXPECT_LT(fresh.remote_known, static_cast<uint32_t>(NET_WINDOW));
}

// A correction replays the ticks with the true input: a guess that the
// other held still, when it had moved, is put right before the next frame,
// and the ticks re-run never play their cues again.
TEST(NetCorrection, AWrongGuessIsPutRightAndItsTicksRunAgainSilently) {
    start_library_without_display();
    Fixture f;
    MatchState start;
    init_match(start);
    Rollback rb;
    init_rollback(rb, 2, 0, start);
    long played = 0;
    for (int i = 0; i < 20; ++i) {
        TickCues live;
        run_next_tick(rb, f.assets, PlayerInput{}, live);
        played += live.points + live.hits;
    }
    EXPECT_EQ(current_state(rb).p1.y, PADDLE_START_Y);
    NetInputs in;
    in.first = 0;
    in.count = 20;
    for (int i = 5; i < 20; ++i) {
        in.bits[i] = input_bits(PlayerInput{true, false, false}); // player 1 went up from tick 5
    }
    ASSERT_TRUE(take_inputs(rb, in));
    TickCues late;
    correct(rb, f.assets, late);
    EXPECT_EQ(current_state(rb).p1.y, PADDLE_START_Y - 15 * 4);
    EXPECT_EQ(rb.figures.deepest, 15);
    EXPECT_EQ(rb.confirmed, 20u);
    EXPECT_EQ(late.points + late.hits, 0);
    // The guess for the ticks after: the last input seen, still going up.
    TickCues live;
    run_next_tick(rb, f.assets, PlayerInput{}, live);
    EXPECT_EQ(current_state(rb).p1.y, PADDLE_START_Y - 16 * 4);
}

// A cue a correction finds says what its tick did, as the host hears it:
// by the arcade rules, a hit the guess missed comes late with its speed
// and its paddle's side.
TEST(NetCorrection, ALateArcadeHitSaysItsSpeedAndSide) {
    start_library_without_display();
    Fixture f;
    // The ball flies at player 1's paddle just above it: held still (the
    // guess) the paddle misses it, going up it meets it.
    const MatchState start = arcade_in_play(60, 180, -5, 0, 7);
    Rollback rb;
    init_rollback(rb, 2, 0, start);
    for (int i = 0; i < 8; ++i) {
        TickCues live;
        run_next_tick(rb, f.assets, PlayerInput{}, live);
        EXPECT_EQ(live.hits, 0) << "the guess: no hit";
    }
    NetInputs in;
    in.first = 0;
    in.count = 8;
    for (int i = 0; i < 8; ++i) {
        in.bits[i] = input_bits(PlayerInput{true, false, false});
    }
    ASSERT_TRUE(take_inputs(rb, in));
    TickCues late;
    correct(rb, f.assets, late);
    ASSERT_EQ(late.hits, 1) << "the hit the guess missed, heard late";
    EXPECT_EQ(late.hit_voice.side, 1);
    EXPECT_EQ(late.hit_voice.speed, current_state(rb).ball.dx);
    EXPECT_GE(late.hit_voice.speed, 8) << "a rally's eighth touch leaves fast";
}
