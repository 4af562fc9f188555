// In-process figures: the cost of a frame against a memcpy of the bytes a
// frame must move, and a catch-up run of 10,000 ticks.
#include "computer.h"
#include "match.h"
#include "render.h"
#include "show.h"
#include "support.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

// One frame writes the 800x600 fill, copies the 640x480 background and
// copies 640x480 to the screen, at 2 bytes a pixel (the sprites are small).
static const size_t FRAME_BYTES = (800 * 600 + 640 * 480 + 640 * 480) * 2;

static void BM_draw_frame(benchmark::State& st) {
    Fixture f;
    BITMAP* saved = screen;
    screen = create_bitmap(640, 480);
    MatchState s{};
    init_match(s);
    for (auto _ : st) {
        draw_frame(s, f.assets);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(screen);
    screen = saved;
    st.SetBytesProcessed(int64_t(st.iterations() * FRAME_BYTES));
}
BENCHMARK(BM_draw_frame);

// An arcade rally at the ceiling's speed with all of its show (the trail,
// the count, a point's flash), against the same frame with the show off
// (Arg 0): the show's cost in a frame.
static void BM_draw_frame_arcade(benchmark::State& st) {
    Fixture f;
    BITMAP* saved = screen;
    screen = create_bitmap(640, 480);
    MatchState s{};
    init_match(s, Rules::arcade);
    s.p1_serving = false;
    s.ball = Ball{300, 240, 12, 4};
    s.rally = 20;
    s.show.rally = 19;
    s.show.flash = 10;
    s.show.missed = 2;
    set_match_show(st.range(0) != 0);
    for (auto _ : st) {
        draw_frame(s, f.assets);
        benchmark::ClobberMemory();
    }
    set_match_show(true);
    destroy_bitmap(screen);
    screen = saved;
}
BENCHMARK(BM_draw_frame_arcade)->Arg(0)->Arg(1);

// The same frame copied to a window N times as large (--scale N).
static void BM_draw_frame_scaled(benchmark::State& st) {
    const int scale = static_cast<int>(st.range(0));
    Fixture f;
    BITMAP* saved = screen;
    screen = create_bitmap(640 * scale, 480 * scale);
    place_frame(scale, 0, 0);
    MatchState s{};
    init_match(s);
    for (auto _ : st) {
        draw_frame(s, f.assets);
        benchmark::ClobberMemory();
    }
    place_frame(1, 0, 0);
    destroy_bitmap(screen);
    screen = saved;
}
BENCHMARK(BM_draw_frame_scaled)->Arg(2)->Arg(3);

static void BM_memcpy_frame_bytes(benchmark::State& st) {
    std::vector<char> from(FRAME_BYTES, 1), to(FRAME_BYTES);
    for (auto _ : st) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations() * FRAME_BYTES));
}
BENCHMARK(BM_memcpy_frame_bytes);

// A rally with both serve keys held: serves, hits, bounces and points.
static void BM_catch_up_10000_ticks(benchmark::State& st) {
    Fixture f;
    MatchState s{};
    for (auto _ : st) {
        st.PauseTiming();
        init_match(s);
        cue_log.events.clear();
        cue_log.watched = nullptr;
        key[KEY_F] = key[KEY_SPACE] = 1;
        st.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            if (play_tick(s, f.assets) != 0) {
                s.p1.score = s.p2.score = 0;
            }
        }
        benchmark::DoNotOptimize(s);
    }
    release_all_keys();
}
BENCHMARK(BM_catch_up_10000_ticks)->Unit(benchmark::kMicrosecond);

// The computer's decision for one tick, at its dearest: the ball has just
// turned toward it, so it predicts the whole flight across the field.
static void BM_computer_decide(benchmark::State& st) {
    Fixture f;
    MatchState s{};
    init_match(s);
    s.p1_serving = false;
    s.ball = Ball{40, 240, 5, 5};
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::hard, 1);
    for (auto _ : st) {
        cpu.ball_was_coming = false;
        benchmark::DoNotOptimize(computer_decide(cpu, s, f.assets));
    }
}
BENCHMARK(BM_computer_decide);

// The same by the arcade rules, at their dearest: a slow return (the
// serve's speed) steeply off an edge, so the flight is the longest there is
// and crosses the field with the most wall bounces.
static void BM_computer_decide_arcade(benchmark::State& st) {
    Fixture f;
    const MatchState s = arcade_in_play(40, 240, 5, 6, 2);
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::master, 1);
    computer_plays_by(cpu, Rules::arcade);
    for (auto _ : st) {
        cpu.ball_was_coming = false;
        benchmark::DoNotOptimize(computer_decide(cpu, s, f.assets));
    }
}
BENCHMARK(BM_computer_decide_arcade);

// The same flight with the return weighed in the same decision: a master
// with no reaction, so it predicts the flight and weighs each of the eight
// segments' returns at once, the other paddle read from its history.
static void BM_computer_decide_arcade_placing(benchmark::State& st) {
    Fixture f;
    const MatchState s = arcade_in_play(40, 240, 5, 6, 2);
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::master, 1);
    computer_plays_by(cpu, Rules::arcade);
    cpu.traits.reaction_ticks = 0;
    cpu.traits.misread_per_mille = 0;
    cpu.traits.places_per_mille = 1000;
    for (auto _ : st) {
        cpu.ball_was_coming = false;
        benchmark::DoNotOptimize(computer_decide(cpu, s, f.assets));
    }
    if (!cpu.planned) {
        st.SkipWithError("the return was not weighed");
    }
}
BENCHMARK(BM_computer_decide_arcade_placing);

// The tick the ball leaves master's paddle, slowly and steeply: it predicts
// the flight to the other side, to learn later how far the other paddle
// stood from it, and closes what it watched of the flight before.
static void BM_computer_decide_arcade_learning(benchmark::State& st) {
    Fixture f;
    const MatchState s = arcade_in_play(590, 240, -5, 6, 2);
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::master, 1);
    computer_plays_by(cpu, Rules::arcade);
    for (auto _ : st) {
        cpu.reach_watch.away = false;
        benchmark::DoNotOptimize(computer_decide(cpu, s, f.assets));
    }
    if (!cpu.reach_watch.open) {
        st.SkipWithError("the flight was not watched");
    }
}
BENCHMARK(BM_computer_decide_arcade_learning);

// Auto's decision on the tick after a point by the classic rules: its
// skill found again, its ceiling among it (the arithmetic of how long the
// person's matches would run, worked out the first time a rate is met).
static void BM_auto_after_a_point(benchmark::State& st) {
    Fixture f;
    MatchState s{};
    init_match(s);
    ComputerPlayer cpu;
    init_computer(cpu, 2, Level::automatic, 1, AutoMemory{20, 300});
    int score = 0;
    for (auto _ : st) {
        s.p1.score = ++score % 9; // a new score each time
        benchmark::DoNotOptimize(computer_decide(cpu, s, f.assets));
    }
}
BENCHMARK(BM_auto_after_a_point);

BENCHMARK_MAIN();
