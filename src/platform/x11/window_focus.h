#pragma once

// The library's X11 windowed driver keeps its timer running while the game
// window is inactive. These hold the game instead: the main loop asks
// window_is_active() once per frame and, when not, stops the clock and waits
// until the window is active again, without catching up the time away.
void watch_window_focus(); // after the graphics mode is set; asks the X server where the focus is
bool window_is_active();
// Returns once the window is active again, or an ending signal has come
// (true); or, given `most_ms`, once that long has passed (false).
bool wait_until_window_active(int most_ms = -1);
// Readable when the focus has changed since it was last emptied: a rest
// that is woken by it looks at window_is_active() again.
int window_focus_fd();
