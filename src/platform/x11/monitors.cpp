// The monitors, from the X server's RandR 1.5 list (XRRGetMonitors), else
// from Xinerama's heads, else the screen.
#include "monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <chrono>
#include <thread>

// Lists the monitors of an X display and answers what placing a window on one of them needs: which
// holds the pointer, its number among Xinerama's heads, its free area, and the borders the window
// manager would add. The list comes from list_monitors, and the functions that take a monitor work
// on its rectangle in root window coordinates. Nothing is kept between calls, so each answer is
// asked of the server afresh.
static std::vector<Monitor> randr_monitors(Display* d) {
    std::vector<Monitor> out;
    int event = 0, error = 0, major = 0, minor = 0;
    // XRRGetMonitors came with RandR 1.5; version 1.4 gives 104 here and leaves the list empty, so
    // the caller falls back on the heads.
    if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) ||
        major * 100 + minor < 105) {
        return out;
    }
    int n = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; info && i < n; ++i) {
        if (info[i].width > 0 && info[i].height > 0) {
            out.push_back(Monitor{info[i].x, info[i].y, info[i].width, info[i].height});
        }
    }
    if (info) {
        XRRFreeMonitors(info);
    }
    return out;
}

static std::vector<Monitor> xinerama_heads(Display* d) {
    std::vector<Monitor> out;
    int event = 0, error = 0;
    if (!XineramaQueryExtension(d, &event, &error) || !XineramaIsActive(d)) {
        return out;
    }
    int n = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(d, &n);
    for (int i = 0; heads && i < n; ++i) {
        out.push_back(Monitor{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
    }
    if (heads) {
        XFree(heads);
    }
    return out;
}

std::vector<Monitor> list_monitors(Display* d) {
    std::vector<Monitor> out = randr_monitors(d);
    // A server without real outputs (a virtual one) may list a single
    // monitor for the whole screen while Xinerama knows its heads.
    const std::vector<Monitor> heads = xinerama_heads(d);
    // Only a longer Xinerama list wins; at equal length RandR's stays.
    if (out.size() < heads.size()) {
        out = heads;
    }
    // With this last resort the list is never empty, so index 0 from monitor_under_pointer is
    // valid for it.
    if (out.empty()) {
        out.push_back(
            Monitor{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))});
    }
    return out;
}

static bool contains(const Monitor& m, int x, int y) {
    // The right and bottom edges are outside: of two 1920-wide monitors side by side, x = 1920
    // belongs to the second alone.
    return x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h;
}

// Falls back on the first monitor when the pointer is on another X screen or in a gap that no
// monitor covers.
int monitor_under_pointer(Display* d, const std::vector<Monitor>& monitors) {
    Window root = None, child = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) {
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (contains(monitors[i], x, y)) {
                return static_cast<int>(i);
            }
        }
    }
    return 0;
}

// All four numbers must match a head exactly; -1 means none does, as when Xinerama is inactive.
int xinerama_index(Display* d, const Monitor& m) {
    const std::vector<Monitor> heads = xinerama_heads(d);
    for (size_t i = 0; i < heads.size(); ++i) {
        if (heads[i].x == m.x && heads[i].y == m.y && heads[i].w == m.w && heads[i].h == m.h) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The property's first four values are one rectangle for the whole desktop, so it is cut down to
// the monitor. A monitor 1920x1080 at (1920, 0) with a work area of 3840x1040 at (0, 0) gives
// 1920x1040 at (1920, 0).
Monitor work_area_of(Display* d, const Monitor& m) {
    Monitor out = m;
    Atom workarea = XInternAtom(d, "_NET_WORKAREA", True);
    if (workarea == None) {
        return out;
    }
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), workarea, 0, 4, False, XA_CARDINAL, &type,
                           &format, &n, &after, &data) == Success &&
        data && n >= 4) {
        // Xlib hands over 32-bit property items as C longs, even where a long has 64 bits.
        const long* a = reinterpret_cast<const long*>(data);
        const int x0 = std::max(m.x, static_cast<int>(a[0]));
        const int y0 = std::max(m.y, static_cast<int>(a[1]));
        const int x1 = std::min(m.x + m.w, static_cast<int>(a[0] + a[2]));
        const int y1 = std::min(m.y + m.h, static_cast<int>(a[1] + a[3]));
        // Without an overlap the whole monitor stands.
        if (x1 > x0 && y1 > y0) {
            out = Monitor{x0, y0, x1 - x0, y1 - y0};
        }
    }
    if (data) {
        XFree(data);
    }
    return out;
}

bool manager_supports(Display* d, Atom wanted) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool supported = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), 0,
                           4096, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        supported = std::find(atoms, atoms + n, wanted) != atoms + n;
    }
    if (data) {
        XFree(data);
    }
    return supported;
}

// The manager answers by setting _NET_FRAME_EXTENTS on the window asked
// about; it is given 200 ms.
FrameExtents frame_extents_of_a_new_window(Display* d) {
    FrameExtents out;
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (!manager_supports(d, request)) {
        return out;
    }
    XSetWindowAttributes attr{};
    // Never mapped, so nothing appears on the screen; it exists only for the manager to set the
    // property on.
    const Window probe = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, 0, &attr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    // Sent to the root window with these masks, the event reaches the window manager, which
    // listens for them there.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
    XFlush(d);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool got = XGetWindowProperty(d, probe, extents, 0, 4, False, XA_CARDINAL, &type,
                                            &format, &n, &after, &data) == Success &&
                         data && n == 4;
        // Until the manager answers, the property is missing and n stays 0, so the loop asks
        // again. The values come as left, right, top, bottom.
        if (got) {
            const long* v = reinterpret_cast<const long*>(data);
            out = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]),
                               static_cast<int>(v[2]), static_cast<int>(v[3])};
        }
        if (data) {
            XFree(data);
        }
        if (got) {
            break;
        }
        // The pause keeps the wait from flooding the server with requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reached with or without an answer; after a timeout the extents keep their defaults.
    XDestroyWindow(d, probe);
    return out;
}
