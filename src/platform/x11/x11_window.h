#pragma once

// The game window on X11, through the library's X11 door (xalleg.h). Each
// call does nothing on another system driver.

bool running_on_x11();

// Before the graphics mode: the window's class, "paddleball"/"Paddleball".
void name_window_for_desktop();

// Once the window is open, w x h pixels: what a desktop reads of it. Its
// process id, host and icon; close, resize and maximise left out of the
// Motif functions and decorations (the library already ignores a close
// request when no handler is installed; this stops the control promising
// otherwise); one fixed size; and, when asked, the window manager's
// full-screen state.
void describe_window_to_desktop(int w, int h, bool fullscreen);

// The monitor the game opens on (the one under the pointer; an X screen
// often spans two), or the part of it the desktop's panels leave free: its
// place on the screen and its size; 640x480 at (0, 0) off X11.
void choose_monitor(int& x, int& y, int& w, int& h, bool work_area_only);

// Once the window is open: moved to (x, y), and as a full-screen window
// kept by the manager on that monitor, where the manager can be told.
void place_window_on_monitor(int x, int y, bool fullscreen);

// The window's size as it stands now (a manager resizes a full-screen
// window when its monitor changes); false off X11.
bool window_size_now(int& w, int& h);

// The library reads X input and sends its drawing to the X server from its
// own background thread, about every 10 ms, which adds up to 10 ms to every
// key press and another 10 ms to every frame. These do both at once.
void read_window_input_now(); // key[] up to date with every event the server has sent
// The same, but only when the server has sent something since the last
// look: the library's handler makes a round trip to the server (XSync)
// every time it runs, which a loop that rests need not pay each tick.
void read_window_input_if_any();
void show_frame_now(); // the frame just copied to screen goes to the server
// A menu's wait: until the X server sends something, also_fd (when not -1)
// turns readable, or at_most_ms pass.
void wait_for_window_input(int at_most_ms, int also_fd);
// The X connection's socket, readable when the server has sent something
// (-1 before the window opens or off X11): for a rest beside other things.
int window_connection_fd();

// Where the X server has the keyboard focus now: true when it is on the game
// window (or inside it), and when nobody has set it (it follows the pointer,
// as on a bare X server); false when another window has it.
bool window_has_focus_now();

// A lost X connection (the server ended, the client killed) and the game
// window destroyed by another client: the game ends at once with one line on
// standard error and status 1, since there is nothing left to shut down on
// that display and the library's locks may be held by a thread Xlib has
// stopped in. Any other X error is reported in one line and play goes on.
// Xlib's own handlers would call exit(), whose atexit shutdown hangs.
void end_game_if_window_lost();
