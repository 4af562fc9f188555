#pragma once

// A test's wait of a fixed time, where nothing can be awaited instead.
#include <chrono>
#include <thread>

inline void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
