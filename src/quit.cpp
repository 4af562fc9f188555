// The one way out for a failure or a finished match.
#include "quit.h"

#include "ending_signals.h"
#include "message_box.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

void quit_with_message(const char* text, int status) {
    // Text mode first, so the 640x480 window is gone before the box appears.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    show_message(text);
    allegro_exit();
    // A signal that closed the box ends the game by that signal.
    if (const int sig = ending_signal()) {
        end_by_signal(sig);
    }
    // Playing sounds and the tick callback end with the library; every exit
    // of the game's own reports success.
    std::exit(status);
}

void say_line(const std::string& line) {
    std::fprintf(stderr, "paddleball: %s\n", line.c_str());
}
