// Window focus, as the library reports it through its display switch
// callbacks. Those run on the library's X event thread with its X lock held,
// often twice per change, so they only set a flag and wake the waiter.
#include "window_focus.h"

#include <allegro.h>
#include <condition_variable>
#include <mutex>

static std::mutex focus_mutex;
static std::condition_variable focus_changed;
static bool active = true; // guarded by focus_mutex; a new window counts as active

static void set_active(bool now_active) {
    {
        std::lock_guard<std::mutex> lock(focus_mutex);
        active = now_active;
    }
    focus_changed.notify_all();
}

static void on_switch_in() {
    set_active(true);
}

static void on_switch_out() {
    set_active(false);
}

void watch_window_focus() {
    // A successful set_display_switch_mode would clear these, so nothing may
    // call it after this point.
    set_display_switch_callback(SWITCH_IN, on_switch_in);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
}

bool window_is_active() {
    std::lock_guard<std::mutex> lock(focus_mutex);
    return active;
}

void wait_until_window_active() {
    std::unique_lock<std::mutex> lock(focus_mutex);
    focus_changed.wait(lock, [] { return active; });
}
