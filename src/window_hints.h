#pragma once

// Asks the window manager to show the window's close control as unavailable.
// The library already ignores a close request when no handler is installed;
// this only stops the control from promising otherwise.
void disable_close_control();
