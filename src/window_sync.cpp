// Direct X input and output through the library's X11 door (xalleg.h).
#include "window_sync.h"

#include <allegro.h>
#include <xalleg.h>

static bool on_x11() {
    return system_driver != nullptr && system_driver->id == SYSTEM_XWINDOWS &&
           _xwin.display != nullptr;
}

void read_window_input_now() {
    if (on_x11()) {
        // The same call the library's background thread makes; it takes the
        // library's X lock itself.
        _xwin_handle_input();
    }
}

void show_frame_now() {
    if (on_x11()) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
}
