#pragma once

#include <atomic>

// Ticks due and not yet run. Atomic because the library's timer thread adds
// to it while the main loop takes from it: no update may be lost.
extern std::atomic<int> speed;

// The timer callback: one tick has fallen due.
void increment_speed();

void start_clock(); // 100 calls of increment_speed per second from now on
void stop_clock();
