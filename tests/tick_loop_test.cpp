// The one loop's catch-up rule and its rest, driven by hand: the look, the
// ticks and the frame of a turn recorded in the order they came.
#include "clock.h"
#include "rest.h"
#include "tick_loop.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

// What a turn did, in order: L a look, T a tick, D(n) a frame after n ticks.
struct Trace {
    std::string seen;
    int ticks_since_frame = 0;
};

static TickLoop traced(Trace& trace, bool rests, bool escape = false) {
    TickLoop loop;
    loop.look = [&trace, escape] {
        trace.seen += "L";
        return !escape;
    };
    loop.tick = [&trace] {
        trace.seen += "T";
        ++trace.ticks_since_frame;
        return true;
    };
    loop.draw = [&trace](bool ran) {
        trace.seen += "D" + std::to_string(trace.ticks_since_frame) + (ran ? "" : "-");
        trace.ticks_since_frame = 0;
    };
    loop.rests = rests;
    return loop;
}

TEST(TickLoop, EveryDueTickRunsBeforeTheNextFrameWithNoBound) {
    struct Row {
        const char* name;
        int due;
    } rows[] = {
        {"no tick due: the frame alone", 0},
        {"one due", 1},
        {"five due after a point's 50 ms rest", 5},
        {"five hundred due after a stall", 500},
    };
    for (const Row& r : rows) {
        Trace trace;
        speed = r.due;
        EXPECT_TRUE(tick_loop_turn(traced(trace, false))) << r.name;
        const std::string expected = "L" + std::string(static_cast<size_t>(r.due), 'T') + "D" +
                                     std::to_string(r.due) + (r.due ? "" : "-");
        EXPECT_EQ(trace.seen, expected) << r.name;
        EXPECT_EQ(speed, 0) << r.name;
    }
}

TEST(TickLoop, EscapeIsLookedAtOncePerTurnBeforeTheTicks) {
    Trace trace;
    speed = 5;
    EXPECT_FALSE(tick_loop_turn(traced(trace, true, true)));
    EXPECT_EQ(trace.seen, "L") << "no tick runs and nothing is drawn once the look leaves";
    EXPECT_EQ(speed, 5) << "the ticks still due stay due";
    speed = 0;
}

TEST(TickLoop, ATickThatEndsTheMatchLeavesBeforeTheFrame) {
    TickLoop loop;
    int ran = 0;
    bool drawn = false;
    loop.tick = [&ran] { return ++ran < 3; };
    loop.draw = [&drawn](bool) { drawn = true; };
    speed = 10;
    EXPECT_FALSE(tick_loop_turn(loop));
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(speed, 8) << "the tick that ended it is not taken; the rest stay due";
    speed = 0;
}

// The rest is woken by what it waits on, not by a deadline of its own.
TEST(TickLoop, TheRestIsWokenByTheBrokersNewsAndNotBeforeIt) {
    speed = 0;
    const auto t0 = Clock::now();
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        wake_for_outside_news();
    });
    rest_until_woken({}, 5000);
    const auto slept = Clock::now() - t0;
    waker.join();
    EXPECT_GE(slept, std::chrono::milliseconds(35));
    EXPECT_LT(slept, std::chrono::milliseconds(1000)) << "woken by the news, not its bound";
    // One wake is one return: the news was emptied, the next rest sleeps.
    const auto t1 = Clock::now();
    rest_until_woken({}, 60);
    EXPECT_GE(Clock::now() - t1, std::chrono::milliseconds(55));
}

TEST(TickLoop, ATickDueAlreadyIsNotWaitedFor) {
    speed = 1;
    const auto t0 = Clock::now();
    rest_until_woken({}, 5000);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
    speed = 0;
}
