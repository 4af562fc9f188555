// The game window on X11: window manager hints, and input and output without
// waiting for the library's background thread.
#include "x11_window.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>

// The Motif hints record: flags, functions, decorations, input mode, status.
static const unsigned long MWM_HINTS_FUNCTIONS = 1UL << 0;
static const unsigned long MWM_FUNC_MOVE = 1UL << 2;
static const unsigned long MWM_FUNC_MINIMIZE = 1UL << 3;

bool running_on_x11() {
    return system_driver != nullptr && system_driver->id == SYSTEM_XWINDOWS;
}

static bool window_open() {
    return running_on_x11() && _xwin.display != nullptr;
}

void disable_close_control() {
    if (!window_open()) {
        return;
    }
    XLOCK();
    if (_xwin.wm_window != None) {
        // Listing the functions the window allows leaves out close (and
        // resize and maximise, which a fixed 640x480 window has no use for).
        long hints[5] = {static_cast<long>(MWM_HINTS_FUNCTIONS),
                         static_cast<long>(MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE), 0, 0, 0};
        Atom motif = XInternAtom(_xwin.display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(_xwin.display, _xwin.wm_window, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        XFlush(_xwin.display);
    }
    XUNLOCK();
}

void read_window_input_now() {
    if (window_open()) {
        // The same call the library's background thread makes; it takes the
        // library's X lock itself.
        _xwin_handle_input();
    }
}

void show_frame_now() {
    if (window_open()) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
}
