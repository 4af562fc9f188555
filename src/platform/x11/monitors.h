#pragma once

// The monitors an X screen spans. Most desktop computers have two, and
// their X screen covers both: full screen means one of them, not the screen.
#include <X11/Xlib.h>
#include <vector>

struct Monitor {
    int x, y, w, h; // on the X screen
};

// RandR 1.5's monitor list, else Xinerama's heads, else the whole screen:
// never empty. The caller holds the display's lock.
std::vector<Monitor> list_monitors(Display* d);

// The monitor the pointer is on, else the first.
int monitor_under_pointer(Display* d, const std::vector<Monitor>& monitors);

// The monitor's number as Xinerama counts them, for _NET_WM_FULLSCREEN_MONITORS;
// -1 without Xinerama.
int xinerama_index(Display* d, const Monitor& m);

// The window manager lists `wanted` in _NET_SUPPORTED.
bool manager_supports(Display* d, Atom wanted);

// The part of the monitor the desktop's panels leave free (the manager's
// _NET_WORKAREA clipped to it), or the whole monitor.
Monitor work_area_of(Display* d, const Monitor& m);

// What the window manager adds around a window it manages (its border and
// title bar), asked before the game's window exists
// (_NET_REQUEST_FRAME_EXTENTS), so that a window sized to fit a monitor
// fits it with its frame. All 0 without a manager that answers.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents frame_extents_of_a_new_window(Display* d);
