#pragma once

// The ways the desktop ends a program from outside: Ctrl+C (SIGINT), kill
// and logout (SIGTERM), a closed terminal (SIGHUP), Ctrl+\ (SIGQUIT).
//
// The library's own handler for these calls allegro_exit() inside the
// handler, where it can deadlock against the library's background thread
// (which waits for the X lock the interrupted main thread holds). Here the
// handler only records the signal and wakes the main thread; the main loop
// looks at it once per frame, beside Escape, and shuts down in order there.
// If that shutdown has not finished two seconds after the signal, the
// process ends at once all the same.

// Right after allegro_init: replaces the library's handlers for the four.
// Also ignores SIGPIPE, so a lost connection is an error, not a sudden end.
void catch_ending_signals();

// The signal that asked the game to end, or 0.
int ending_signal();

// After the clean-up: the process ends by that signal with its default
// action, so a shell reports 128 + N and SIGQUIT leaves its core.
[[noreturn]] void end_by_signal(int sig);

// Readable once an ending signal has come, for a main thread that blocks
// (the held game, the message box): poll it beside what it waits for.
int ending_signal_fd();
