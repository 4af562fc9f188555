// The sound server's client against the fake client library: every order of
// failures the real library can report, also from inside the client's own
// callbacks, leaves no misuse of the library behind and both streams (the
// cues' and the music's) playing once the server can take them again.
#include "fake_pulse.h"
#include "pulse_client.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

static int blocks_mixed = 0;
static void count_block(int16_t*) {
    ++blocks_mixed;
}

// The game's two streams, as its driver opens them.
static const StreamKind KINDS[] = {{"paddleball", count_block, 128, 768, 4096, false},
                                   {"paddleball music", count_block, 1024, 6144, 6144, true}};
static const int STREAMS = 2;

static bool start() {
    return start_server_client(KINDS, STREAMS, 1000);
}

static std::string misuses_text() {
    std::string out;
    for (const std::string& m : fake_misuses()) {
        out += m + "; ";
    }
    return out;
}

// The client of an earlier case, stopped even where that case failed
// half-way, and a new server.
static void fresh_start() {
    stop_server_client();
    reset_fake_pulse();
}

// The server can take a stream again and nothing more fails: the repair
// timer comes, the client's thread runs the replies.
static void heal() {
    fake_server() = FakeServer{};
    fake_forget_pending_failures();
    for (int i = 0; i < 3; ++i) {
        fake_fire_timers();
        fake_pump();
    }
}

struct Step {
    const char* name;
    std::function<void()> run;
};

static const Step KILL{"the server kills the stream", fake_kill_streams};
static const Step DROP{"the server drops the connection", fake_drop_connections};
static const Step TIMER{"the repair timer", fake_fire_timers};
static const Step PUMP{"the client's thread runs", fake_pump};
static const Step SERVER_DOWN{"the server is gone", [] { fake_server().up = false; }};
static const Step SERVER_UP{"the server is back", [] { fake_server().up = true; }};
static const Step SINK_GONE{"the only sink is gone", [] { fake_server().sink = false; }};
static const Step SINK_BACK{"a sink is back", [] { fake_server().sink = true; }};
static const Step REFUSE_AT_ONCE{"refusals come at once",
                                 [] { fake_server().refuse_at_once = true; }};
static const Step HOLD{"the game is held", [] { hold_server_output(true); }};
static const Step UNDERFLOW{"the stream ran dry", fake_underflow};
static const Step RELEASE{"the game goes on", [] { hold_server_output(false); }};
static const Step DROP_MUSIC{"the music's queue thrown away", [] {
                                 lock_server_client();
                                 drop_queued(1);
                                 unlock_server_client();
                             }};

// A failure from inside the callback that made the named call.
static Step inside(const char* call, const Step& failure) {
    return Step{call, [call, failure] { fake_before_next(call, failure.run); }};
}

struct Row {
    const char* name;
    std::vector<Step> steps;
    bool same_connection; // only the stream failed: the connection is kept
};

TEST(PulseClient, EveryOrderOfFailuresEndsPlayingAgain) {
    const Row rows[] = {
        {"the stream killed", {KILL, TIMER, PUMP}, true},
        {"the only sink gone, then back",
         {SINK_GONE, KILL, TIMER, PUMP, TIMER, PUMP, TIMER, PUMP, SINK_BACK},
         true},
        {"the stream killed twice before the repair", {KILL, PUMP, KILL, TIMER, PUMP, KILL}, true},
        {"the server ended and came back",
         {DROP, SERVER_DOWN, TIMER, PUMP, TIMER, PUMP, SERVER_UP},
         false},
        {"refused at once, again and again",
         {DROP, SERVER_DOWN, REFUSE_AT_ONCE, TIMER, TIMER, PUMP, TIMER},
         false},
        {"the stream fails, then the connection", {KILL, DROP, TIMER, PUMP}, false},
        {"the connection fails, then its stream is killed", {DROP, KILL, TIMER, PUMP}, false},
        {"the connection fails inside the stream's failure",
         {inside("pa_threaded_mainloop_signal", DROP), KILL},
         false},
        {"the stream is killed inside the connection's failure",
         {inside("pa_threaded_mainloop_signal", KILL), DROP},
         false},
        {"the connection fails inside a write", {inside("pa_stream_write", DROP), PUMP}, false},
        {"the stream is killed inside a write", {inside("pa_stream_write", KILL), PUMP}, true},
        {"the connection fails while the new stream is opened",
         {inside("pa_stream_connect_playback", DROP), KILL, TIMER, PUMP},
         false},
        {"the stream is killed while the repair arms its timer",
         {inside("time_restart", KILL), KILL, TIMER, PUMP},
         true},
        {"the server restarts ten times",
         {DROP,      SERVER_DOWN, TIMER,       SERVER_UP, TIMER, PUMP,      DROP,        TIMER,
          PUMP,      DROP,        SERVER_DOWN, TIMER,     PUMP,  SERVER_UP, TIMER,       PUMP,
          DROP,      DROP,        TIMER,       PUMP,      DROP,  TIMER,     SERVER_DOWN, PUMP,
          SERVER_UP, TIMER,       PUMP,        DROP,      TIMER, PUMP,      DROP,        TIMER,
          PUMP,      DROP,        TIMER,       PUMP,      DROP},
         false},
        {"killed while the game is held, then it goes on",
         {HOLD, KILL, TIMER, PUMP, TIMER, RELEASE},
         true},
        {"the connection lost while held", {HOLD, DROP, TIMER, PUMP, RELEASE}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh_start();
        ASSERT_TRUE(start());
        ASSERT_EQ(fake_playing_streams(), STREAMS);
        for (const Step& step : row.steps) {
            step.run();
            ASSERT_EQ(misuses_text(), "") << "after: " << step.name;
        }
        hold_server_output(false);
        heal();
        EXPECT_EQ(misuses_text(), "");
        EXPECT_EQ(fake_playing_streams(), STREAMS) << "playing again";
        EXPECT_EQ(fake_live_contexts(), 1);
        if (row.same_connection) {
            EXPECT_EQ(fake_connections_made(), 1) << "a new stream on the same connection";
        }
        const long long written = fake_bytes_written();
        fake_pump();
        EXPECT_GT(fake_bytes_written(), written) << "and the mixer's sound is written";
        stop_server_client();
        EXPECT_EQ(misuses_text(), "");
        EXPECT_EQ(fake_live_contexts(), 0);
        EXPECT_EQ(fake_live_streams(), 0);
    }
}

// Any sequence of what the server and the game can do, failures from
// inside the client's callbacks among them.
TEST(PulseClient, RandomFailuresNeverMisuseTheLibrary) {
    const std::vector<Step> steps = {KILL,        DROP,      TIMER,          PUMP,
                                     SERVER_DOWN, SERVER_UP, SINK_GONE,      SINK_BACK,
                                     HOLD,        RELEASE,   REFUSE_AT_ONCE, DROP_MUSIC};
    // What the server may do while the client is inside a callback.
    const std::vector<Step> failures = {KILL, DROP, SERVER_DOWN, SINK_GONE, UNDERFLOW};
    const char* calls[] = {
        "pa_threaded_mainloop_signal", "pa_stream_write", "pa_stream_connect_playback",
        "pa_context_connect",          "time_restart",    "pa_stream_disconnect",
        "pa_context_disconnect",       "pa_stream_new",   "pa_stream_flush"};
    std::mt19937 random(20261216);
    for (int round = 0; round < 500; ++round) {
        fresh_start();
        ASSERT_TRUE(start());
        std::string story;
        for (int i = 0; i < 40; ++i) {
            Step step = steps[random() % steps.size()];
            if (random() % 4 == 0) {
                step = inside(calls[random() % std::size(calls)],
                              failures[random() % failures.size()]);
            }
            story += std::string(step.name) + ", ";
            step.run();
            ASSERT_EQ(misuses_text(), "") << story;
        }
        hold_server_output(false);
        heal();
        ASSERT_EQ(misuses_text(), "") << story;
        ASSERT_EQ(fake_playing_streams(), STREAMS) << story;
        stop_server_client();
        ASSERT_EQ(misuses_text(), "") << story;
        ASSERT_EQ(fake_live_contexts() + fake_live_streams(), 0) << story;
    }
}

TEST(PulseClient, WithoutAServerNothingIsLeftRunning) {
    for (bool at_once : {false, true}) {
        fresh_start();
        fake_server().up = false;
        fake_server().refuse_at_once = at_once;
        EXPECT_FALSE(start());
        EXPECT_EQ(misuses_text(), "");
        EXPECT_EQ(fake_live_contexts() + fake_live_streams(), 0);
        EXPECT_FALSE(fake_any_timer_armed());
        stop_server_client(); // after a failed start, as the library's exit does
        EXPECT_EQ(misuses_text(), "");
    }
}

// While nothing plays (no sink, or a stream the server never links) the
// mixer keeps the time on the repair timer, which keeps coming.
TEST(PulseClient, WhileNothingPlaysTheMixerRunsOnTheRepairTimer) {
    const Step NOT_LINKED{"new streams are never linked",
                          [] { fake_server().links_streams = false; }};
    for (const Step& away : {SINK_GONE, NOT_LINKED}) {
        SCOPED_TRACE(away.name);
        fresh_start();
        ASSERT_TRUE(start());
        away.run();
        fake_kill_streams();
        blocks_mixed = 0;
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(fake_any_timer_armed()) << "the repair comes again";
            fake_fire_timers();
            fake_pump();
        }
        EXPECT_EQ(fake_playing_streams(), 0);
        // 50 ms are 17 blocks of 2.9 ms.
        EXPECT_GE(blocks_mixed, 10) << "the mixer kept the time";
        heal();
        EXPECT_EQ(fake_playing_streams(), STREAMS);
        fake_fire_timers();
        EXPECT_FALSE(fake_any_timer_armed()) << "no timer once playing";
        stop_server_client();
        EXPECT_EQ(misuses_text(), "");
    }
}

// The server reports that the stream ran dry: the buffer doubles each
// time, up to its ceiling, is never lowered, and a stream opened again in
// the same run starts from what the run has learnt.
TEST(PulseClient, EachUnderflowRaisesTheBufferUpToACeiling) {
    fresh_start();
    ASSERT_TRUE(start());
    EXPECT_EQ(fake_playing_latency_frames(), 768) << "17 ms to start with";
    EXPECT_NE(fake_playing_properties().find("paddleball.underflows=0;"), std::string::npos)
        << fake_playing_properties();
    fake_underflow();
    EXPECT_EQ(fake_playing_latency_frames(), 1536);
    EXPECT_NE(fake_playing_properties().find("paddleball.underflows=1;"), std::string::npos);
    EXPECT_NE(fake_playing_properties().find("paddleball.latency_frames=1536;"), std::string::npos)
        << fake_playing_properties();

    fake_kill_streams();
    heal();
    EXPECT_EQ(fake_playing_latency_frames(), 1536) << "kept by the new stream";

    for (int i = 0; i < 5; ++i) {
        fake_underflow();
    }
    EXPECT_EQ(fake_playing_latency_frames(), 4096) << "93 ms at most";
    EXPECT_NE(fake_playing_properties().find("paddleball.underflows=6;"), std::string::npos);
    stop_server_client();
    EXPECT_EQ(misuses_text(), "");
}

// What the music has queued and not yet played is thrown away when asked,
// and its mixer told how far to go back: all that was written since the
// last time (the fake server plays nothing of it), then nothing until
// more is written, and nothing while the stream is away.
TEST(PulseClient, TheMusicsQueueIsThrownAwayAndItsMixerToldHowFarBack) {
    fresh_start();
    ASSERT_TRUE(start());
    fake_pump();
    fake_pump();
    lock_server_client();
    const int64_t back = drop_queued(1);
    const int64_t again = drop_queued(1);
    unlock_server_client();
    EXPECT_GT(back, 0);
    EXPECT_EQ(back % 1024, 0) << "whole blocks of the music were written";
    EXPECT_EQ(again, 0) << "nothing written since";
    EXPECT_EQ(fake_flushes(), 1);
    fake_pump();
    fake_kill_streams();
    lock_server_client();
    EXPECT_EQ(drop_queued(1), 0) << "the stream is away";
    EXPECT_EQ(drop_queued(5), 0) << "no such stream";
    unlock_server_client();
    heal();
    EXPECT_EQ(fake_playing_latency_frames("paddleball music"), 6144) << "139 ms, and no more";
    stop_server_client();
    EXPECT_EQ(misuses_text(), "");
}
