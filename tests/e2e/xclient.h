// A small X client for the end-to-end tests: finds the game's windows,
// reads their pixels, presses real keys through XTest, moves the focus and
// sends close requests.
#pragma once

#include "media_writer.h"

#include <X11/Xlib.h>
#include <string>
#include <vector>

struct XClient {
    Display* dpy = nullptr;
    XClient();
    explicit XClient(const std::string& display_name);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Top-level windows (children of the root) with this WM_NAME, mapped
    // ones only when asked; each with its WM_CLASS class.
    struct Found {
        Window id;
        std::string wm_class;
        int w, h;
    };
    std::vector<Found> windows_named(const std::string& name, bool mapped_only = true);
    // Waits up to timeout_ms for a mapped window of that name whose class
    // matches (empty class: any). 0 if none came.
    Window wait_for_window(const std::string& name, const std::string& wm_class, int timeout_ms);

    // The game's 640x480 window (not a message box of the same title), waited
    // for up to timeout_ms; 0 if none came.
    Window wait_for_game_window(const std::string& name, int timeout_ms);

    // True when every mapped window of that name is a message box: the game
    // window has gone.
    bool only_message_boxes(const std::string& name);

    Image capture(Window w);
    // Whether window w shows a picture other than `from` within within_ms,
    // looked at every 10 ms.
    bool changes_from(Window w, const Image& from, int within_ms);
    void key(const char* keysym_name, bool down);
    void tap(const char* keysym_name);
    // The pointer moved to (x, y) of window w, and a click of its first button.
    void point_at(Window w, int x, int y);
    void click();
    void focus(Window w);
    void click_button(Window w); // xmessage's button
    void send_close_request(Window w);
    Window make_other_window(); // a plain window to take the focus away
    bool has_motif_close_disabled(Window w);
    void sync();
};

// Pixel comparison helpers.
bool same_rgb(const Rgb& a, const Rgb& b);
// Two pictures of the same size, every pixel the same.
bool same_picture(const Image& a, const Image& b);
// Whether the bar above the field has dark text in its corner line (from
// x 130, 20 characters of the library's font at y 20), as the game at 1x
// writes there how many watch, or a network match's rules.
bool text_in_corner(const Image& picture);
