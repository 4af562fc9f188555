// Starts a program in a folder and times it from exec to the first frame of
// its 640x480 window on the X server; then reads its peak resident memory
// and its CPU use over a while, active and with the focus elsewhere.
//   startup_probe DIR PROGRAM [ARGUMENT...]
// prints: startup_ms peak_rss_kb cpu_active_% cpu_inactive_% frames_per_second
// The active figures are taken from 1 s after the first frame, or from
// PROBE_SETTLE_MS after it (the title's demo starts 20 s in).
// Frames are counted as the X server's damage reports on the window: each
// frame the game copies to its window is one.
#include "peak_memory.h"
#include "xclient.h"

#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(s.substr(s.rfind(')') + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) {
            utime = std::stoul(f);
        } else if (i == 15) {
            stime = std::stoul(f);
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

static double cpu_percent(pid_t pid, double seconds) {
    const double c0 = cpu_seconds(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return (cpu_seconds(pid) - c0) / wall * 100;
}

static bool drawn(const Image& img) {
    for (const Rgb& p : img.pixels) {
        if (p.r || p.g || p.b) {
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe DIR PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    XClient x;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(argv[1]) != 0) {
            _exit(120);
        }
        std::freopen("/dev/null", "w", stderr);
        execv(argv[2], argv + 2);
        _exit(121);
    }
    const std::string title = std::string(argv[2]).substr(std::string(argv[2]).rfind('/') + 1);
    double startup_ms = -1;
    Window win = 0;
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
        if (!win) {
            for (const XClient::Found& f : x.windows_named(title)) {
                if (f.w == 640 && f.h == 480) {
                    win = f.id;
                }
            }
        }
        if (win && drawn(x.capture(win))) {
            startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
    }
    // The game has the focus, as a player's click gives it; on a bare X
    // server the focus otherwise follows the pointer, which may lie
    // outside the window, and the window could not lose what it never had.
    if (win) {
        x.focus(win);
    }
    const char* settle = std::getenv("PROBE_SETTLE_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(settle ? std::atoi(settle) : 1000));
    int damage_event = 0, damage_error = 0;
    XDamageQueryExtension(x.dpy, &damage_event, &damage_error);
    const Damage damage = XDamageCreate(x.dpy, win, XDamageReportNonEmpty);
    XSync(x.dpy, False);
    long frames = 0;
    const auto f0 = Clock::now();
    const double c0 = cpu_seconds(pid);
    while (Clock::now() - f0 < std::chrono::seconds(2)) {
        while (XPending(x.dpy)) {
            XEvent ev;
            XNextEvent(x.dpy, &ev);
            if (ev.type == damage_event + XDamageNotify) {
                ++frames;
                XDamageSubtract(x.dpy, damage, None, None);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double f_wall = std::chrono::duration<double>(Clock::now() - f0).count();
    const double active = (cpu_seconds(pid) - c0) / f_wall * 100;
    XDamageDestroy(x.dpy, damage);
    const Window other = x.make_other_window();
    x.focus(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double inactive = cpu_percent(pid, 3.0);
    const long rss = peak_rss_kb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%.1f %ld %.1f %.2f %.0f\n", startup_ms, rss, active, inactive,
                double(frames) / f_wall);
    return startup_ms < 0;
}
