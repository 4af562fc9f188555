// The front end's input: see menu_input.h.
#include "menu_input.h"

#include "clipboard.h"

#include "controllers.h"
#include "render.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

static const int PAD_LOOK_MS = 30;

// The keyboard callback runs where the library handles X input (its own
// thread, or ours in read_window_input_if_any), so what it gathers is handed
// over under a lock; a fixed ring, so that it never allocates.
static const int RING = 64;
static std::mutex ring_lock;
static int ring[RING];
static int ring_start = 0, ring_count = 0;

// Written by the callback to wake a menu that waits (the library's thread
// may have read the X event before the menu's wait saw it come).
static int wake_fd = -1;

static void on_key(int scancode) {
    if (scancode & 0x80) {
        return; // a release
    }
    {
        std::lock_guard<std::mutex> hold(ring_lock);
        if (ring_count < RING) {
            ring[(ring_start + ring_count++) % RING] = scancode;
        }
    }
    if (wake_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
    }
}

static bool mouse_on = false, pads_on = false;
static int last_mouse_x = -1, last_mouse_y = -1, last_buttons = 0;
static MenuButtons last_pad{false, false, false, false, false, false};

bool start_menu_input() {
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    keyboard_lowlevel_callback = on_key;
    mouse_on = install_mouse() >= 0;
    if (mouse_on) {
        show_os_cursor(MOUSE_CURSOR_ARROW);
        // Where the pointer stands at the start lights nothing: only a move.
        poll_mouse();
        window_to_picture(mouse_x, mouse_y, last_mouse_x, last_mouse_y);
        last_buttons = mouse_b;
    }
    pads_on = start_controllers(true, true);
    return pads_on;
}

void take_key_presses(std::vector<int>& scancodes) {
    std::lock_guard<std::mutex> hold(ring_lock);
    for (; ring_count > 0; --ring_count, ring_start = (ring_start + 1) % RING) {
        scancodes.push_back(ring[ring_start]);
    }
}

bool escape_was_pressed() {
    std::vector<int> keys;
    take_key_presses(keys);
    return std::find(keys.begin(), keys.end(), KEY_ESC) != keys.end();
}

void forget_menu_events() {
    std::vector<MenuEvent> ignored;
    take_menu_events(ignored, false);
}

static void pad_press(std::vector<MenuEvent>& out, bool now, bool was, int scancode) {
    if (now && !was) {
        MenuEvent e{MenuEventKind::press};
        e.scancode = scancode;
        e.pad = true;
        out.push_back(e);
    }
}

static const int CTRL_V = 0x16; // what the library reads Ctrl+V as
static const size_t PASTE_MAX_BYTES = 256;

void take_menu_events(std::vector<MenuEvent>& out, bool typing) {
    read_window_input_if_any();
    std::vector<int> keys;
    take_key_presses(keys);
    for (int scancode : keys) {
        MenuEvent e{MenuEventKind::press};
        e.scancode = scancode;
        out.push_back(e);
    }
    while (keypressed()) {
        int scancode = 0;
        const int c = ureadkey(&scancode);
        if (typing && c >= 0x20) {
            MenuEvent e{MenuEventKind::character};
            e.character = c;
            out.push_back(e);
        } else if (typing && c == CTRL_V) {
            // Pasted: what the clipboard holds, typed (the field keeps
            // what it takes of it).
            for (char pasted : clipboard_text(PASTE_MAX_BYTES)) {
                MenuEvent e{MenuEventKind::character};
                e.character = static_cast<unsigned char>(pasted);
                out.push_back(e);
            }
        }
    }
    if (mouse_on) {
        poll_mouse();
        int x = 0, y = 0;
        window_to_picture(mouse_x, mouse_y, x, y);
        if (x != last_mouse_x || y != last_mouse_y) {
            MenuEvent e{MenuEventKind::pointer};
            e.x = x;
            e.y = y;
            out.push_back(e);
            last_mouse_x = x;
            last_mouse_y = y;
        }
        const int buttons = mouse_b;
        if ((buttons & 1) && !(last_buttons & 1)) {
            MenuEvent e{MenuEventKind::click};
            e.x = x;
            e.y = y;
            out.push_back(e);
        }
        last_buttons = buttons;
    }
    if (pads_on) {
        const MenuButtons b = read_menu_buttons();
        pad_press(out, b.up, last_pad.up, KEY_UP);
        pad_press(out, b.down, last_pad.down, KEY_DOWN);
        pad_press(out, b.left, last_pad.left, KEY_LEFT);
        pad_press(out, b.right, last_pad.right, KEY_RIGHT);
        pad_press(out, b.choose, last_pad.choose, KEY_ENTER);
        pad_press(out, b.back, last_pad.back, KEY_ESC);
        last_pad = b;
    }
}

void wait_for_menu_input(int at_most_ms) {
    // A controller sends nothing the X server sees: looked at this often.
    const int wait_ms = pads_on ? std::min(at_most_ms, PAD_LOOK_MS) : at_most_ms;
    wait_for_window_input(wait_ms, wake_fd);
    uint64_t count = 0;
    if (wake_fd >= 0) {
        [[maybe_unused]] const ssize_t n = read(wake_fd, &count, sizeof count);
    }
}
