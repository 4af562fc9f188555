// paddleball: the entry and the start-up, in their fixed order; the main
// loop and the orderly shutdown are in main_loop.
#include "assets.h"
#include "background.h"
#include "clock.h"
#include "cues.h"
#include "ending_signals.h"
#include "game.h"
#include "main_loop.h"
#include "match.h"
#include "options.h"
#include "quit.h"
#include "render.h"
#include "sound_setup.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <ctime>
#include <unistd.h>

static const int COLOUR_DEPTH = 16;
static const int WINDOW_W = 640;
static const int WINDOW_H = 480;
static const int FULL_VOLUME = 255;

// The window and the picture's enlargement. Without options, 640x480.
struct WindowSize {
    int w, h, scale;
};

static WindowSize window_size(const Options& options) {
    if (!options.fullscreen && !options.scale_auto) {
        return WindowSize{WINDOW_W * options.scale, WINDOW_H * options.scale, options.scale};
    }
    int w = WINDOW_W, h = WINDOW_H;
    screen_area(w, h, !options.fullscreen);
    const int fits = std::max(1, std::min({w / WINDOW_W, h / WINDOW_H, MAX_SCALE}));
    if (options.fullscreen) {
        return WindowSize{std::max(w, WINDOW_W), std::max(h, WINDOW_H), fits};
    }
    return WindowSize{WINDOW_W * fits, WINDOW_H * fits, fits};
}

// The computers' seed when none is given: a demo need not repeat itself.
static uint64_t seed_from_clock() {
    return static_cast<uint64_t>(std::time(nullptr)) * 2654435761u ^
           static_cast<uint64_t>(getpid());
}

int main(int argc, char** argv) {
    Options options;
    const int status = parse_options(argc, argv, options);
    if (status >= 0) {
        return status;
    }
    use_game_background_manager();
    if (allegro_init() != 0) {
        // With no X display there is no system driver, and every further
        // library call would crash; there is no box to show this in either.
        std::fprintf(stderr, "paddleball: nie mogę uruchomić biblioteki Allegro: %s\n",
                     allegro_error);
        return 0;
    }
    catch_ending_signals();
    end_game_if_window_lost();
    install_keyboard();
    set_color_depth(COLOUR_DEPTH);
    name_window_for_desktop();
    const WindowSize size = window_size(options);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, size.w, size.h, 0, 0) != 0) {
        quit_with_message("Nie mogę otworzyć okna gry 640x480 !");
    }
    describe_window_to_desktop(size.w, size.h, options.fullscreen);
    place_frame(size.scale, (size.w - WINDOW_W * size.scale) / 2,
                (size.h - WINDOW_H * size.scale) / 2);
    // A machine without a sound device gets the silent driver: samples still
    // load and playing them does nothing.
    prepare_sound();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    say_if_silent();
    set_volume(FULL_VOLUME, FULL_VOLUME);
    install_timer();
    start_clock();

    GameAssets assets{};
    load_assets(assets);
    MatchState state{};
    init_match(state);
    play_music_cue(assets);
    watch_window_focus();

    const uint64_t seed = options.seeded ? options.seed : seed_from_clock();
    ComputerPlayer left, right;
    Computers computers;
    if (options.computer_left) {
        init_computer(left, 1, options.level, seed);
        computers.p1 = &left;
    }
    if (options.computer_right) {
        init_computer(right, 2, options.level, seed + 1);
        computers.p2 = &right;
    }
    run_main_loop(state, assets, computers);
    shut_down(assets);
    if (const int sig = ending_signal()) {
        end_by_signal(sig);
    }
    return 0;
}
END_OF_MAIN()
