// paddleball: the entry, start-up, the main loop and the orderly shutdown.
#include "assets.h"
#include "clock.h"
#include "cues.h"
#include "ending_signals.h"
#include "game.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "sound_setup.h"
#include "window_focus.h"
#include "x11_window.h"

#include <allegro.h>
#include <cstdio>

static const int COLOUR_DEPTH = 16;
static const int WINDOW_W = 640;
static const int WINDOW_H = 480;
static const int FULL_VOLUME = 255;

// While the window is inactive the clock is stopped, the sounds are paused
// and the loop sleeps; back in focus, play resumes from the same state and
// the time away is not caught up. The library has already released every key.
static void hold_while_inactive() {
    stop_clock();
    hold_sounds();
    wait_until_window_active();
    release_held_sounds();
    start_clock();
}

// Escape is looked at once per frame, before the catch-up run; every tick
// that is due runs before the next frame, however many there are. An ending
// signal (Ctrl+C, kill, logout) is looked at with Escape and leaves the same
// way, through the orderly shutdown.
static void run_main_loop(MatchState& state, GameAssets& assets) {
    for (;;) {
        if (!window_is_active()) {
            hold_while_inactive();
        }
        read_window_input_now();
        if (key[KEY_ESC] || ending_signal() != 0) {
            return;
        }
        while (speed > 0) {
            const int winner = play_tick(state, assets);
            if (winner != 0) {
                quit_with_message(winner_text(winner));
            }
            speed.fetch_sub(1);
        }
        draw_frame(state, assets);
        show_frame_now();
    }
}

static void shut_down(GameAssets& assets) {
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

int main() {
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
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WINDOW_W, WINDOW_H, 0, 0) != 0) {
        quit_with_message("Nie mogę otworzyć okna gry 640x480 !");
    }
    disable_close_control();
    // A machine without a sound device gets the silent driver: samples still
    // load and playing them does nothing.
    set_sound_buffering();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    set_volume(FULL_VOLUME, FULL_VOLUME);
    install_timer();
    start_clock();

    GameAssets assets{};
    load_assets(assets);
    MatchState state{};
    init_match(state);
    play_music_cue(assets);
    watch_window_focus();

    run_main_loop(state, assets);
    shut_down(assets);
    if (const int sig = ending_signal()) {
        end_by_signal(sig);
    }
    return 0;
}
END_OF_MAIN()
