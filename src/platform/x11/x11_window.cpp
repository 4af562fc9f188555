// The game window on X11: window manager hints, the focus at start, a lost
// window or X connection, and input and output without waiting for the
// library's background thread.
#include "x11_window.h"

#include <sys/select.h>

#include "monitors.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

// The Motif hints record: flags, functions, decorations, input mode, status.
static const unsigned long MWM_HINTS_FUNCTIONS = 1UL << 0;
static const unsigned long MWM_HINTS_DECORATIONS = 1UL << 1;
static const unsigned long MWM_FUNC_MOVE = 1UL << 2;
static const unsigned long MWM_FUNC_MINIMIZE = 1UL << 3;
static const unsigned long MWM_DECOR_BORDER = 1UL << 1;
static const unsigned long MWM_DECOR_TITLE = 1UL << 3;
static const unsigned long MWM_DECOR_MENU = 1UL << 4;
static const unsigned long MWM_DECOR_MINIMIZE = 1UL << 5;

#include "translation.h"
#include "window_icon.inc"

bool running_on_x11() {
    return system_driver != nullptr && system_driver->id == SYSTEM_XWINDOWS;
}

static bool window_open() {
    return running_on_x11() && _xwin.display != nullptr;
}

void name_window_for_desktop() {
    // WM_CLASS: what task bars group by and desktop entries match
    // (StartupWMClass); the library would call the window "allegro".
    xwin_set_window_name("paddleball", "Paddleball");
}

static void set_cardinals(Atom property, const unsigned long* values, int count) {
    XChangeProperty(_xwin.display, _xwin.wm_window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

void describe_window_to_desktop(int w, int h, bool fullscreen) {
    if (!window_open()) {
        return;
    }
    XLOCK();
    Display* d = _xwin.display;
    const Window win = _xwin.wm_window;
    if (win != None) {
        // Listing the functions the window allows leaves out close, resize
        // and maximise; the decorations leave out their buttons too. Most
        // managers honour it; openbox keeps close on purpose (measured:
        // _NET_WM_ACTION_CLOSE stays listed, before or after the map),
        // and takes resize and maximise away for the fixed size below.
        long hints[5] = {static_cast<long>(MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS),
                         static_cast<long>(MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE),
                         static_cast<long>(MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU |
                                           MWM_DECOR_MINIMIZE),
                         0, 0};
        Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
        XChangeProperty(d, win, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        // One size only: a manager that maximises or tiles leaves it as is,
        // instead of a large window with the picture in its corner.
        XSizeHints* size = XAllocSizeHints();
        if (size) {
            size->flags = PMinSize | PMaxSize;
            size->min_width = size->max_width = w;
            size->min_height = size->max_height = h;
            XSetWMNormalHints(d, win, size);
            XFree(size);
        }
        // The library names its own inner window with the class it was
        // given, but the managed window always "allegro": named here.
        XClassHint cls{};
        char res_name[] = "paddleball", res_class[] = "Paddleball";
        cls.res_name = res_name;
        cls.res_class = res_class;
        XSetClassHint(d, win, &cls);
        const unsigned long pid = static_cast<unsigned long>(getpid());
        set_cardinals(XInternAtom(d, "_NET_WM_PID", False), &pid, 1);
        char host[256] = "";
        if (gethostname(host, sizeof host - 1) == 0) {
            XTextProperty machine{};
            char* hosts[] = {host};
            if (XStringListToTextProperty(hosts, 1, &machine)) {
                XSetWMClientMachine(d, win, &machine);
                XFree(machine.value);
            }
        }
        set_cardinals(XInternAtom(d, "_NET_WM_ICON", False), WINDOW_ICON,
                      static_cast<int>(std::size(WINDOW_ICON)));
        if (fullscreen) {
            // The manager's full-screen state, asked for as EWMH says for a
            // mapped window: a message to the root window.
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = win;
            ev.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = 1; // add
            ev.xclient.data.l[1] =
                static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
            ev.xclient.data.l[3] = 1; // from an application
            XSendEvent(d, DefaultRootWindow(d), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        XFlush(d);
    }
    XUNLOCK();
}

// The monitor the game opens on: the one under the pointer when it starts.
static Monitor chosen{0, 0, 640, 480};
// Where the window itself lies within the frame its manager puts around it.
static int frame_offset_x = 0, frame_offset_y = 0;

void choose_monitor(int& x, int& y, int& w, int& h, bool work_area_only) {
    chosen = Monitor{0, 0, 640, 480};
    Monitor area = chosen;
    if (window_open()) {
        XLOCK();
        const std::vector<Monitor> monitors = list_monitors(_xwin.display);
        chosen = monitors[static_cast<size_t>(monitor_under_pointer(_xwin.display, monitors))];
        area = chosen;
        if (work_area_only) {
            // The room for the window and the frame its manager puts around it.
            area = work_area_of(_xwin.display, chosen);
            const FrameExtents frame = frame_extents_of_a_new_window(_xwin.display);
            area.x += frame.left;
            area.y += frame.top;
            area.w -= frame.left + frame.right;
            area.h -= frame.top + frame.bottom;
            frame_offset_x = frame.left;
            frame_offset_y = frame.top;
        }
        XUNLOCK();
    }
    x = area.x;
    y = area.y;
    w = area.w;
    h = area.h;
}

// Which monitor a full-screen window covers: EWMH's _NET_WM_FULLSCREEN_MONITORS,
// where the manager lists it, with the monitor's Xinerama number for all
// four edges. A manager without it takes the monitor the window is on.
static void ask_for_the_monitor(Display* d, Window win, const Monitor& m) {
    const int index = xinerama_index(d, m);
    Atom wanted = XInternAtom(d, "_NET_WM_FULLSCREEN_MONITORS", False);
    if (!manager_supports(d, wanted) || index < 0) {
        return;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = wanted;
    ev.xclient.format = 32;
    for (int edge = 0; edge < 4; ++edge) {
        ev.xclient.data.l[edge] = index;
    }
    ev.xclient.data.l[4] = 1; // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
}

void place_window_on_monitor(int x, int y, bool fullscreen) {
    if (!window_open()) {
        return;
    }
    XLOCK();
    Display* d = _xwin.display;
    const Window win = _xwin.wm_window;
    if (win != None) {
        // The position asked for is the frame's, which holds the window.
        XMoveWindow(d, win, x - frame_offset_x, y - frame_offset_y);
        if (fullscreen) {
            ask_for_the_monitor(d, win, chosen);
        }
        XFlush(d);
    }
    XUNLOCK();
}

bool window_size_now(int& w, int& h) {
    if (!window_open()) {
        return false;
    }
    XLOCK();
    XWindowAttributes attr{};
    const bool ok =
        _xwin.wm_window != None && XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attr);
    XUNLOCK();
    w = attr.width;
    h = attr.height;
    return ok;
}

void read_window_input_now() {
    if (window_open()) {
        // The same call the library's background thread makes; it takes the
        // library's X lock itself.
        _xwin_handle_input();
    }
}

void read_window_input_if_any() {
    if (!window_open()) {
        return;
    }
    // Reads what the socket holds without blocking and without a request:
    // an event that has come is seen as soon as by the handler's own sync.
    XLOCK();
    const int queued = XEventsQueued(_xwin.display, QueuedAfterReading);
    XUNLOCK();
    if (queued > 0) {
        _xwin_handle_input();
    }
}

void wait_for_window_input(int at_most_ms, int also_fd) {
    // The connection's socket turns readable when the server sends an
    // event; the library's thread may read it first, which is what also_fd
    // (written by a callback of that reading) is for.
    const int fd = window_open() ? ConnectionNumber(_xwin.display) : -1;
    fd_set readable;
    FD_ZERO(&readable);
    if (fd >= 0) {
        FD_SET(fd, &readable);
    }
    if (also_fd >= 0) {
        FD_SET(also_fd, &readable);
    }
    timeval timeout{at_most_ms / 1000, (at_most_ms % 1000) * 1000};
    select(std::max(fd, also_fd) + 1, &readable, nullptr, nullptr, &timeout);
}

int window_connection_fd() {
    return window_open() ? ConnectionNumber(_xwin.display) : -1;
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
        say_and_exit(tr("paddleball: okno gry zostało zamknięte z zewnątrz, koniec gry.\n"));
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, tr("paddleball: błąd X pominięty: %s (żądanie %d)\n"), text,
                 error->request_code);
    return 0;
}

static int on_x_io_error(Display*) {
    say_and_exit(tr("paddleball: utracono połączenie z serwerem X, koniec gry.\n"));
    return 0;
}

void end_game_if_window_lost() {
    if (running_on_x11()) {
        XSetErrorHandler(on_x_error);
        XSetIOErrorHandler(on_x_io_error);
    }
}
