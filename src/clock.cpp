// The fixed 100 Hz game clock, counted by the library's timer thread.
#include "clock.h"

#include <allegro.h>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static const int TICKS_PER_SECOND = 100;

std::atomic<int> speed{0};

// The futex calls wait on speed's own word.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
static int* speed_word() {
    return reinterpret_cast<int*>(&speed);
}

static bool waking = false;

void increment_speed() {
    speed.fetch_add(1);
}
END_OF_FUNCTION(increment_speed)

// The same, and the main loop woken if it sleeps until a tick is due.
static void increment_speed_and_wake() {
    speed.fetch_add(1);
    syscall(SYS_futex, speed_word(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
END_OF_FUNCTION(increment_speed_and_wake)

void wake_the_loop_on_ticks(bool wake) {
    waking = wake;
}

void start_clock() {
    // BPS_TO_TIMER(100) is 11931 library units of 1/1193181 s.
    install_int_ex(waking ? increment_speed_and_wake : increment_speed,
                   BPS_TO_TIMER(TICKS_PER_SECOND));
}

void stop_clock() {
    remove_int(waking ? increment_speed_and_wake : increment_speed);
}

void wait_for_due_tick(int at_most_ms) {
    const timespec limit{0, static_cast<long>(at_most_ms) * 1000000L};
    // Woken by the tick, by a signal, or at the limit: the caller looks again.
    if (speed.load() == 0) {
        syscall(SYS_futex, speed_word(), FUTEX_WAIT_PRIVATE, 0, &limit, nullptr, 0);
    }
}
