// What the controller support costs the game's start in a fresh process:
// SDL's controller subsystem started, one tick's read, and stopped, on
// whatever input devices the machine has. Prints milliseconds.
#include "controllers.h"

#include <chrono>
#include <cstdio>

int main() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool started = start_controllers(true, true);
    PadControls pads[2];
    bool held[2];
    read_controllers(pads, held);
    const auto t1 = std::chrono::steady_clock::now();
    stop_controllers();
    std::printf("%.3f %s\n", std::chrono::duration<double, std::milli>(t1 - t0).count(),
                started ? "started" : "not started");
    return 0;
}
