// The two ways the game ends: the one way out for a failure or a finished
// match, and the orderly shutdown after the loop.
#include "quit.h"

#include "clock.h"
#include "controllers.h"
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

void shut_down(GameAssets& assets) {
    stop_controllers();
    stop_clock();
    destroy_bitmap(assets.paddle1);
    destroy_bitmap(assets.background);
    destroy_bitmap(assets.ball);
    destroy_bitmap(assets.paddle2);
    destroy_bitmap(assets.buffer);
    stop_sample(assets.music);
    stop_sample(assets.applause);
    stop_sample(assets.hit);
    destroy_sample(assets.hit);
    destroy_sample(assets.music);
    destroy_sample(assets.applause);
    allegro_exit();
}
