#pragma once

#include <atomic>

// Ticks due and not yet run. Atomic because the library's timer thread adds
// to it while the main loop takes from it: no update may be lost.
extern std::atomic<int> speed;

// The timer callback: one tick has fallen due.
void increment_speed();

void start_clock(); // 100 calls of increment_speed per second from now on
void stop_clock();

// For a loop that sleeps between ticks (--save-power): before start_clock,
// the clock's callback also wakes a thread waiting below. The default game
// keeps the callback that does nothing but the increment.
void wake_the_loop_on_ticks(bool wake);
// Sleeps until a tick is due, a signal comes or at_most_ms have passed.
void wait_for_due_tick(int at_most_ms);
