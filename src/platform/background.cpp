// The game's background manager for the library: the same calls as the
// library's own pthreads manager, without its 1 ms wake-ups.
#include "background.h"

#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

using Clock = std::chrono::steady_clock;

static const auto PLAYING_PERIOD = std::chrono::milliseconds(10); // the library's own cadence
static const auto HELD_PERIOD = std::chrono::milliseconds(50);
static const int MAX_FUNCS = 16; // the library's manager keeps as many

static std::mutex bg_mutex;
static std::condition_variable bg_changed;
static bg_func funcs[MAX_FUNCS]; // all of these guarded by bg_mutex
static int disabled_count = 0;
static bool alive = false;
static bool held = false;
static std::thread worker;

static void run_background() {
    // As the library's own thread does: signals go to the main thread.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    std::unique_lock<std::mutex> lock(bg_mutex);
    auto next = Clock::now();
    while (alive) {
        next += held ? HELD_PERIOD : PLAYING_PERIOD;
        // A late thread does not run the missed calls back to back: the X
        // input handler reads everything that is pending in one call.
        next = std::max(next, Clock::now());
        bg_changed.wait_until(lock, next, [] { return !alive; });
        // disable_interrupts holds the calls off, as in the library.
        bg_changed.wait(lock, [] { return disabled_count == 0 || !alive; });
        if (!alive) {
            break;
        }
        for (bg_func f : funcs) {
            if (f) {
                f(1);
            }
        }
    }
}

static int bg_init() {
    std::lock_guard<std::mutex> lock(bg_mutex);
    alive = true;
    worker = std::thread(run_background);
    return 0;
}

static void bg_exit() {
    {
        std::lock_guard<std::mutex> lock(bg_mutex);
        alive = false;
    }
    bg_changed.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
    std::lock_guard<std::mutex> lock(bg_mutex);
    for (bg_func& f : funcs) {
        f = nullptr;
    }
}

static int bg_register(bg_func f) {
    std::lock_guard<std::mutex> lock(bg_mutex);
    for (bg_func& slot : funcs) {
        if (!slot) {
            slot = f;
            return 0;
        }
    }
    return -1;
}

static int bg_unregister(bg_func f) {
    std::lock_guard<std::mutex> lock(bg_mutex);
    for (bg_func& slot : funcs) {
        if (slot == f) {
            slot = nullptr;
        }
    }
    return 0;
}

static void bg_enable() {
    {
        std::lock_guard<std::mutex> lock(bg_mutex);
        --disabled_count;
    }
    bg_changed.notify_all();
}

static void bg_disable() {
    std::lock_guard<std::mutex> lock(bg_mutex);
    ++disabled_count;
}

static int bg_disabled() {
    std::lock_guard<std::mutex> lock(bg_mutex);
    return disabled_count > 0;
}

void use_game_background_manager() {
    _bg_man_pthreads.multi_threaded = TRUE;
    _bg_man_pthreads.init = bg_init;
    _bg_man_pthreads.exit = bg_exit;
    _bg_man_pthreads.register_func = bg_register;
    _bg_man_pthreads.unregister_func = bg_unregister;
    _bg_man_pthreads.enable_interrupts = bg_enable;
    _bg_man_pthreads.disable_interrupts = bg_disable;
    _bg_man_pthreads.interrupts_disabled = bg_disabled;
}

void slow_background_while_held(bool now_held) {
    {
        std::lock_guard<std::mutex> lock(bg_mutex);
        held = now_held;
    }
    bg_changed.notify_all();
}
