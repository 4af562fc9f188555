// The fixed 100 Hz game clock, counted by the library's timer thread.
#include "clock.h"

#include <allegro.h>

static const int TICKS_PER_SECOND = 100;

std::atomic<int> speed{0};

void increment_speed() {
    speed.fetch_add(1);
}
END_OF_FUNCTION(increment_speed)

void start_clock() {
    // BPS_TO_TIMER(100) is 11931 library units of 1/1193181 s.
    install_int_ex(increment_speed, BPS_TO_TIMER(TICKS_PER_SECOND));
}

void stop_clock() {
    remove_int(increment_speed);
}
