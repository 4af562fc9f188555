// Window focus, as the library reports it through its display switch
// callbacks. Those run on the library's X event thread with its X lock held,
// often twice per change, so they only set a flag and wake the waiter
// through a pipe, which the waiter polls beside the ending signals' one.
#include "window_focus.h"

#include "ending_signals.h"
#include "x11_window.h"

#include <allegro.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

static std::mutex focus_mutex;
static bool active = true; // guarded by focus_mutex
static int changes = 0;    // focus reports so far, guarded by focus_mutex
static int focus_pipe[2] = {-1, -1};

static void set_active(bool now_active) {
    {
        std::lock_guard<std::mutex> lock(focus_mutex);
        active = now_active;
        ++changes;
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(focus_pipe[1], &byte, 1); // full: already woken
}

static void on_switch_in() {
    set_active(true);
}

static void on_switch_out() {
    set_active(false);
}

void watch_window_focus() {
    if (focus_pipe[0] < 0 && pipe2(focus_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        focus_pipe[0] = focus_pipe[1] = -1;
    }
    // A successful set_display_switch_mode would clear these, so nothing may
    // call it after this point.
    set_display_switch_callback(SWITCH_IN, on_switch_in);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    // The library only reports changes: a window that opened without the
    // focus (a desktop preventing focus stealing) would count as active
    // until it had gained and lost it once. Asked after the callbacks are
    // in, so a change from now on is not missed either. The X server is
    // asked without focus_mutex held: the callbacks take it under the
    // library's X lock, which the question takes too. A report that came
    // meanwhile is newer than the answer and stands.
    int seen;
    {
        std::lock_guard<std::mutex> lock(focus_mutex);
        seen = changes;
    }
    const bool has_focus = window_has_focus_now();
    {
        std::lock_guard<std::mutex> lock(focus_mutex);
        if (changes == seen) {
            active = has_focus;
        }
    }
}

bool window_is_active() {
    std::lock_guard<std::mutex> lock(focus_mutex);
    return active;
}

int window_focus_fd() {
    return focus_pipe[0];
}

bool wait_until_window_active(int most_ms) {
    for (;;) {
        if (window_is_active() || ending_signal() != 0) {
            return true;
        }
        pollfd fds[2] = {{focus_pipe[0], POLLIN, 0}, {ending_signal_fd(), POLLIN, 0}};
        const int ready = poll(fds, 2, most_ms);
        if (ready < 0 && errno != EINTR) {
            return true;
        }
        char drain[64];
        while (read(focus_pipe[0], drain, sizeof drain) > 0) {
        }
        if (ready == 0) {
            return window_is_active() || ending_signal() != 0;
        }
    }
}
