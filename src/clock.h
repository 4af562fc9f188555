#pragma once

#include <atomic>

// Ticks due and not yet run. Atomic because the library's timer thread adds
// to it while the main loop takes from it: no update may be lost.
extern std::atomic<int> speed;

// The timer callback: one tick has fallen due.
void increment_speed();

void start_clock(); // 100 calls of increment_speed per second from now on
void stop_clock();

// Every start but the bare game's rests between ticks: before start_clock,
// the clock's callback also wakes the resting loop (tick_wake_fd). The
// bare game keeps the callback that does nothing but the increment.
void wake_the_loop_on_ticks(bool wake);
// Readable once a tick has fallen due since a rest last emptied it (with
// the waking callback); -1 before the first start_clock that wakes.
int tick_wake_fd();

// What a loop reads and sets of speed, each for what it means.
inline bool tick_is_due() {
    return speed.load() > 0;
}
inline void tick_taken() {
    speed.fetch_sub(1);
}
// A match (or a watching, a demo) that starts now: the ticks that fell
// due before it, while it was being set up, are none of its own.
inline void match_starts_now() {
    speed.store(0);
}
// Back from a hold (a pause, a quiet link): the time it lasted is not
// caught up, play goes on from the same tick.
inline void forget_time_held() {
    speed.store(0);
}
