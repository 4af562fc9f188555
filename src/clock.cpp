// The fixed 100 Hz game clock, counted by the library's timer thread.
#include "clock.h"

#include <allegro.h>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

static const int TICKS_PER_SECOND = 100;

std::atomic<int> speed{0};

static bool waking = false;
// Written by the timer thread, read and drained by the main one; made
// before the callback that writes it is installed.
static int wake_fd = -1;

void increment_speed() {
    speed.fetch_add(1);
}
END_OF_FUNCTION(increment_speed)

// The same, and the resting loop woken: the wake comes from the count
// going up itself, never from a deadline worked out beside it.
static void increment_speed_and_wake() {
    speed.fetch_add(1);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
}
END_OF_FUNCTION(increment_speed_and_wake)

void wake_the_loop_on_ticks(bool wake) {
    waking = wake;
    if (wake && wake_fd < 0) {
        wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        waking = wake_fd >= 0;
    }
}

int tick_wake_fd() {
    return waking ? wake_fd : -1;
}

void start_clock() {
    // BPS_TO_TIMER(100) is 11931 library units of 1/1193181 s.
    install_int_ex(waking ? increment_speed_and_wake : increment_speed,
                   BPS_TO_TIMER(TICKS_PER_SECOND));
}

void stop_clock() {
    remove_int(waking ? increment_speed_and_wake : increment_speed);
}
