// Real-time priority for the sound thread: see realtime.h.
#include "realtime.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

static const int WANTED_PRIORITY = 10;
// CPU time a real-time thread may take without blocking. The sound thread
// blocks every few milliseconds; a tenth of a second without it is a
// thread gone wrong, and at the hard limit the kernel would kill the game.
static const int64_t RTTIME_SOFT_US = 100000;
static const int64_t RTTIME_HARD_US = 200000;
static const int RTKIT_TIMEOUT_MS = 5000;
static const char* const RTKIT_NAME = "org.freedesktop.RealtimeKit1";
static const char* const RTKIT_PATH = "/org/freedesktop/RealtimeKit1";

static std::atomic<bool> noted{false};
static std::atomic<pid_t> sound_tid{0};

// SIGXCPU: the sound thread took too long without blocking. It goes back to
// ordinary scheduling; sched_setscheduler is one system call, safe here.
static void leave_realtime(int) {
    const pid_t tid = sound_tid.load();
    if (tid > 0) {
        sched_param param{};
        // With the flag RealtimeKit set, which an ordinary user may not clear.
        sched_setscheduler(tid, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
    }
}

static bool make_realtime_directly(pid_t tid) {
    sched_param param{};
    param.sched_priority = WANTED_PRIORITY;
    if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
        return true;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, WANTED_PRIORITY));
        return sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
    }
    return false;
}

// One property of RealtimeKit's, an integer of either width; false if it
// cannot be had.
static bool rtkit_property(DBusConnection* bus, const char* name, int64_t& out) {
    DBusMessage* call = dbus_message_new_method_call(RTKIT_NAME, RTKIT_PATH,
                                                     "org.freedesktop.DBus.Properties", "Get");
    if (!call) {
        return false;
    }
    const char* interface = RTKIT_NAME;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, call, RTKIT_TIMEOUT_MS, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply) {
        return false;
    }
    bool got = false;
    DBusMessageIter top, variant;
    if (dbus_message_iter_init(reply, &top) &&
        dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&top, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (type == DBUS_TYPE_INT32) {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            out = v;
            got = true;
        } else if (type == DBUS_TYPE_INT64) {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            out = v;
            got = true;
        }
    }
    dbus_message_unref(reply);
    return got;
}

// RealtimeKit refuses a process without a finite RLIMIT_RTTIME within its
// RTTimeUSecMax; the soft limit below the hard one, so that SIGXCPU comes
// first and the thread leaves real-time.
static bool limit_realtime_cpu(int64_t rtkit_max_us) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return false;
    }
    const int64_t hard = std::min<int64_t>(
        {RTTIME_HARD_US, rtkit_max_us,
         limit.rlim_max == RLIM_INFINITY ? RTTIME_HARD_US : static_cast<int64_t>(limit.rlim_max)});
    limit.rlim_max = static_cast<rlim_t>(hard);
    limit.rlim_cur = static_cast<rlim_t>(std::min(RTTIME_SOFT_US, hard / 2));
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

static void ask_rtkit(pid_t tid) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    dbus_error_free(&error);
    if (!bus) {
        return; // no system bus: nothing to ask
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    int64_t most_priority = 0, most_rttime = 0;
    if (rtkit_property(bus, "MaxRealtimePriority", most_priority) && most_priority > 0 &&
        rtkit_property(bus, "RTTimeUSecMax", most_rttime) && most_rttime > 0 &&
        limit_realtime_cpu(most_rttime)) {
        DBusMessage* call =
            dbus_message_new_method_call(RTKIT_NAME, RTKIT_PATH, RTKIT_NAME, "MakeThreadRealtime");
        if (call) {
            dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
            dbus_uint32_t priority =
                static_cast<dbus_uint32_t>(std::min<int64_t>(most_priority, WANTED_PRIORITY));
            dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                                     DBUS_TYPE_INVALID);
            dbus_error_init(&error);
            DBusMessage* reply =
                dbus_connection_send_with_reply_and_block(bus, call, RTKIT_TIMEOUT_MS, &error);
            dbus_error_free(&error);
            dbus_message_unref(call);
            if (reply) {
                dbus_message_unref(reply);
            }
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

static void make_realtime(pid_t tid) {
    sound_tid = tid;
    struct sigaction leave {};
    leave.sa_handler = leave_realtime;
    sigemptyset(&leave.sa_mask);
    sigaction(SIGXCPU, &leave, nullptr);
    if (!make_realtime_directly(tid)) {
        ask_rtkit(tid);
    }
}

void note_sound_thread() {
    if (noted.load(std::memory_order_relaxed) || noted.exchange(true)) {
        return;
    }
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread(make_realtime, tid).detach();
}
