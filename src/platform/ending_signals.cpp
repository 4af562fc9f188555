// Ending signals handled on the main thread. The handler does only what is
// async-signal-safe: it stores the number, writes one byte to a pipe the
// main thread can wait on, and arms a deadline with alarm().
#include "ending_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

static const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static const unsigned SHUTDOWN_DEADLINE_S = 2;
static const int SIGNALLED_EXIT_BASE = 128; // what a shell reports for a signal

static std::atomic<int> pending{0}; // lock-free on this platform, so safe in a handler
static_assert(std::atomic<int>::is_always_lock_free);
static int wake_pipe[2] = {-1, -1};

[[noreturn]] static void end_now(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // SIGINT and the rest end the process by default; should it still be
    // here, it leaves with the status a shell would show.
    _exit(SIGNALLED_EXIT_BASE + sig);
}

static void on_ending_signal(int sig) {
    const int saved_errno = errno;
    int none = 0;
    if (pending.compare_exchange_strong(none, sig)) {
        alarm(SHUTDOWN_DEADLINE_S);
    }
    const char byte = 1;
    // Non-blocking: a full pipe already says what this would.
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

// The orderly shutdown is stuck somewhere in the library: end without it.
static void on_deadline(int) {
    end_now(pending.load());
}

void catch_ending_signals() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigfillset(&sa.sa_mask); // one handler at a time
    // SA_RESTART: the library's own calls go on undisturbed; whoever blocks
    // on the main thread polls ending_signal_fd() instead of relying on EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : ENDING_SIGNALS) {
        sigaction(sig, &sa, nullptr);
    }
    // A write to a connection whose other end has gone (the X server, the
    // sound server) must come back as an error its client library handles,
    // not end the game by SIGPIPE before anything can say why.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction deadline {};
    deadline.sa_handler = on_deadline;
    sigfillset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
}

int ending_signal() {
    return pending.load();
}

void end_by_signal(int sig) {
    end_now(sig);
}

int ending_signal_fd() {
    return wake_pipe[0];
}
