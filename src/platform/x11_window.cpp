// The game window on X11: window manager hints, the focus at start, a lost
// window or X connection, and input and output without waiting for the
// library's background thread.
#include "x11_window.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

static bool is_game_window(Window w) {
    return w != None && (w == _xwin.window || w == _xwin.wm_window);
}

bool window_has_focus_now() {
    if (!window_open()) {
        return true;
    }
    XLOCK();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(_xwin.display, &focus, &revert);
    bool ours = focus == None || focus == PointerRoot;
    // The focus may sit on a window inside ours; walk up to the root.
    while (!ours && focus != None) {
        if (is_game_window(focus)) {
            ours = true;
            break;
        }
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(_xwin.display, focus, &root, &parent, &children, &n)) {
            break;
        }
        if (children) {
            XFree(children);
        }
        focus = parent == root ? None : parent;
    }
    XUNLOCK();
    return ours;
}

// Xlib calls these with its display lock held, on whichever thread met the
// error; both write straight to standard error and leave with _exit, which
// runs no atexit shutdown.
static void say_and_exit(const char* line) {
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, std::strlen(line));
    _exit(1);
}

static int on_x_error(Display* display, XErrorEvent* error) {
    // The library clears _xwin.window when it takes its own window down, so
    // an error on it here means another client destroyed it.
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        is_game_window(error->resourceid)) {
        say_and_exit("paddleball: okno gry zostało zamknięte z zewnątrz, koniec gry.\n");
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "paddleball: błąd X pominięty: %s (żądanie %d)\n", text,
                 error->request_code);
    return 0;
}

static int on_x_io_error(Display*) {
    say_and_exit("paddleball: utracono połączenie z serwerem X, koniec gry.\n");
    return 0;
}

void end_game_if_window_lost() {
    if (running_on_x11()) {
        XSetErrorHandler(on_x_error);
        XSetIOErrorHandler(on_x_io_error);
    }
}
