/*
 * Drives an X server over one connection, opened in the constructor and shared by each method
 * until the destructor closes it. Windows are found by title among the root's children, polled
 * until a deadline, and the id found is handed on to the calls that read, focus, click or close
 * it. XTest input names no window, so it lands where the focus or the pointer is: focus() goes
 * before key() or tap(), point_at() before click(). The picture helpers at the end need no display
 * and work on captured images alone.
 */
#include "xclient.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

XClient::XClient() {
    // A null name makes Xlib take the display from DISPLAY. Throwing on failure means the
    // destructor does not run, so XCloseDisplay is not handed a null.
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        throw std::runtime_error("cannot open the X display");
    }
}

XClient::XClient(const std::string& display_name) {
    dpy = XOpenDisplay(display_name.c_str());
    if (!dpy) {
        throw std::runtime_error("cannot open the X display " + display_name);
    }
}

XClient::~XClient() {
    XCloseDisplay(dpy);
}

// Asks only the root's direct children, so a window nested in another is not found. XQueryTree
// gives them bottom of the stack first, so a caller that takes the first match takes the lowest
// one.
std::vector<XClient::Found> XClient::windows_named(const std::string& name, bool mapped_only) {
    std::vector<Found> out;
    Window root_ret, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n);
    for (unsigned int i = 0; i < n; ++i) {
        char* wm_name = nullptr;
        if (!XFetchName(dpy, children[i], &wm_name) || !wm_name) {
            continue;
        }
        const bool match = name == wm_name;
        XFree(wm_name);
        if (!match) {
            continue;
        }
        XWindowAttributes attr;
        if (!XGetWindowAttributes(dpy, children[i], &attr)) {
            continue;
        }
        if (mapped_only && attr.map_state != IsViewable) {
            continue;
        }
        XClassHint hint{};
        std::string cls;
        // A window without a WM_CLASS is still listed, with an empty class, and so counts as
        // something other than a message box. The two names are separate Xlib allocations, each
        // freed once cls holds its copy.
        if (XGetClassHint(dpy, children[i], &hint)) {
            cls = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        out.push_back(Found{children[i], cls, attr.width, attr.height});
    }
    if (children) {
        XFree(children);
    }
    return out;
}

Window XClient::wait_for_window(const std::string& name, const std::string& wm_class,
                                int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The deadline is tested before the first look, so a timeout of 0 returns 0 without looking.
    while (std::chrono::steady_clock::now() < until) {
        for (const Found& f : windows_named(name)) {
            if (wm_class.empty() || f.wm_class == wm_class) {
                return f.id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

Window XClient::wait_for_game_window(const std::string& name, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        for (const Found& f : windows_named(name)) {
            // Title and size could both fit a message box, so the class is tested as well. A game
            // window scaled to 1280x960 is passed over.
            if (f.w == 640 && f.h == 480 && f.wm_class != "Xmessage") {
                return f.id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// With no mapped window of that name the loop finds nothing to object to, and the answer is true.
bool XClient::only_message_boxes(const std::string& name) {
    for (const Found& f : windows_named(name)) {
        if (f.wm_class != "Xmessage") {
            return false;
        }
    }
    return true;
}

// A window that went (a match ended while a test looked at it) is an
// error of the X server's, which by default ends the test program: here it
// is only noted, and the picture is empty.
static bool x_error_seen = false;
static int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

Image XClient::capture(Window w) {
    // Errors of earlier requests arrive here, under the old handler, so they are not blamed on
    // this picture.
    XSync(dpy, False);
    x_error_seen = false;
    int (*was)(Display*, XErrorEvent*) = XSetErrorHandler(note_x_error);
    XWindowAttributes attr{};
    const bool known = XGetWindowAttributes(dpy, w, &attr) != 0;
    XImage* xi =
        known ? XGetImage(dpy, w, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap) : nullptr;
    // Errors still on their way must reach note_x_error before the old handler is put back.
    XSync(dpy, False);
    XSetErrorHandler(was);
    // The 0x0 picture differs in size from a real one, so changes_from() counts a window that went
    // as a change.
    if (x_error_seen || !xi) {
        if (xi) {
            XDestroyImage(xi);
        }
        return make_image(0, 0, Rgb{0, 0, 0});
    }
    Image img = make_image(attr.width, attr.height, Rgb{0, 0, 0});
    for (int y = 0; y < attr.height; ++y) {
        for (int x = 0; x < attr.width; ++x) {
            // Relies on pixels laid out as 0xRRGGBB: 0xff8000 gives r 255, g 128, b 0.
            const unsigned long p = XGetPixel(xi, x, y);
            img.at(x, y) =
                Rgb{static_cast<uint8_t>((p >> 16) & 0xff), static_cast<uint8_t>((p >> 8) & 0xff),
                    static_cast<uint8_t>(p & 0xff)};
        }
    }
    XDestroyImage(xi);
    return img;
}

// A press lasts until a second call with down false. The keysym only picks a physical key, with no
// Shift added, so "a" and "A" press the same one.
void XClient::key(const char* keysym_name, bool down) {
    const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysym_name));
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    XFlush(dpy);
}

void XClient::tap(const char* keysym_name) {
    key(keysym_name, true);
    // key() flushes each time, so the server gets the press and the release about 40 ms apart, not
    // in one batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    key(keysym_name, false);
}

void XClient::point_at(Window w, int x, int y) {
    XWarpPointer(dpy, None, w, 0, 0, 0, 0, x, y);
    XFlush(dpy);
}

void XClient::click() {
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

void XClient::focus(Window w) {
    // The server refuses the focus to a window that is not viewable. The XSync after it makes sure
    // the change is handled before a following key is sent.
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
}

// xmessage lays out its text above its buttons, each widget a window of its
// own inside a form: the button is the lowest window in the tree.
static bool lowest_window(Display* dpy, Window w, int depth, Window& best, int& best_y) {
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    XQueryTree(dpy, w, &root, &parent, &kids, &n);
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, kids[i], &a);
        int x = 0, y = 0;
        Window child;
        // Attributes give a position relative to the parent; root coordinates let windows at
        // different depths be compared.
        XTranslateCoordinates(dpy, kids[i], root, 0, 0, &x, &y, &child);
        if (depth > 0 && y > best_y) {
            best = kids[i];
            best_y = y;
        }
        lowest_window(dpy, kids[i], depth + 1, best, best_y);
    }
    if (kids) {
        XFree(kids);
    }
    return best != 0;
}

void XClient::click_button(Window w) {
    Window button = 0;
    int top = -1;
    if (!lowest_window(dpy, w, 0, button, top)) {
        return;
    }
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, button, &attr);
    int x = 0, y = 0;
    Window child;
    // XTest moves the pointer in root coordinates, so the button's centre is translated: a 60x20
    // button at (300, 200) is clicked at (330, 210).
    XTranslateCoordinates(dpy, button, DefaultRootWindow(dpy), attr.width / 2, attr.height / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
}

void XClient::send_close_request(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window, whatever it selected.
    // It is a request: the program itself decides whether to close.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

Window XClient::make_other_window() {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 700, 0, 100, 100, 0, 0, 0);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

bool XClient::has_motif_close_disabled(Window w) {
    // True means the atom is looked up but not created; None tells that no client has named it, so
    // no window can carry the property.
    Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", True);
    if (motif == None) {
        return false;
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, motif, 0, 5, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success ||
        !data || n < 2) {
        return false;
    }
    // Xlib hands back format 32 items as longs, whatever the size of a long.
    const long* hints = reinterpret_cast<const long*>(data);
    const bool functions_given = hints[0] & 1;
    // Bit 1 turns the list round: the functions named with it are those taken away. So 33 (1 + 32)
    // forbids closing, 32 alone allows it, and 12 forbids it by leaving it out.
    const bool close_allowed = (hints[1] & 1) ? !(hints[1] & 32) : (hints[1] & 32);
    XFree(data);
    return functions_given && !close_allowed;
}

bool XClient::changes_from(Window w, const Image& from, int within_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
    for (;;) {
        // Looks before checking the time, so within_ms of 0 still gets one look.
        if (!same_picture(capture(w), from)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XClient::sync() {
    XSync(dpy, False);
}

bool same_rgb(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool text_in_corner(const Image& picture) {
    // 20 characters of 8 pixels make x 130 to 289. The bounds of the picture are tested too, so an
    // empty or small one gives false.
    for (int y = 20; y < 28 && y < picture.h; ++y) {
        for (int x = 130; x < 290 && x < picture.w; ++x) {
            const Rgb p = picture.at(x, y);
            if (p.r < 20 && p.g < 20 && p.b < 20) {
                return true;
            }
        }
    }
    return false;
}

bool same_picture(const Image& a, const Image& b) {
    if (a.w != b.w || a.h != b.h) {
        return false;
    }
    // Equal sizes let one index serve both pictures; two empty ones count as the same.
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (!same_rgb(a.pixels[i], b.pixels[i])) {
            return false;
        }
    }
    return true;
}
