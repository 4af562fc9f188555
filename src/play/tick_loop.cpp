// The one loop: see tick_loop.h.
#include "tick_loop.h"

#include "clock.h"
#include "ending_signals.h"
#include "rest.h"
#include "window_focus.h"
#include "x11_window.h"

// The rest's bound when nothing wakes it: a clock that has stopped (the
// library's timer not running) still lets the loop look at Escape.
static const int REST_LIMIT_MS = 100;

void rest_until_woken(const std::vector<int>& watched, int at_most_ms) {
    std::vector<int> also = watched;
    also.push_back(window_connection_fd());
    also.push_back(ending_signal_fd());
    // speed is read before the poll and the wakes emptied after it: a tick
    // that falls due in between has written its wake, and the poll returns.
    const std::vector<int> wakes = {tick_wake_fd(), window_focus_fd(), outside_news_fd()};
    if (!tick_is_due()) {
        rest_until_readable(wakes, also, at_most_ms);
    } else {
        rest_until_readable(wakes, {}, 0);
    }
}

bool tick_loop_turn(const TickLoop& loop) {
    if (loop.look && !loop.look()) {
        return false;
    }
    bool ran = false;
    while (tick_is_due()) {
        if (!loop.tick()) {
            return false;
        }
        tick_taken();
        ran = true;
    }
    loop.draw(ran);
    if (loop.rests) {
        std::vector<int> watched;
        if (loop.watched) {
            loop.watched(watched);
        }
        rest_until_woken(watched, REST_LIMIT_MS);
    }
    return true;
}

void run_tick_loop(const TickLoop& loop) {
    while (tick_loop_turn(loop)) {
    }
}
