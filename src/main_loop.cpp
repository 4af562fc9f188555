// The main loop and the orderly shutdown that follows it.
#include "main_loop.h"

#include "background.h"
#include "clock.h"
#include "ending_signals.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "sound_setup.h"
#include "window_focus.h"
#include "x11_window.h"

#include <allegro.h>

// While the window is inactive the clock is stopped, the sounds are paused
// and the loop sleeps; back in focus, play resumes from the same state and
// the time away is not caught up. The library has already released every key.
static void hold_while_inactive() {
    stop_clock();
    hold_sounds();
    slow_background_while_held(true);
    wait_until_window_active();
    slow_background_while_held(false);
    release_held_sounds();
    start_clock();
}

// The computer decides from the state as it stands before the tick, as a
// person reacts to the frame on screen.
static TickInput decide(const Computers& computers, const MatchState& state,
                        const GameAssets& assets, PlayerInput& c1, PlayerInput& c2) {
    TickInput input;
    if (computers.p1) {
        c1 = computer_decide(*computers.p1, state, assets);
        input.p1 = &c1;
    }
    if (computers.p2) {
        c2 = computer_decide(*computers.p2, state, assets);
        input.p2 = &c2;
    }
    return input;
}

// Escape is looked at once per frame, before the catch-up run; every tick
// that is due runs before the next frame, however many there are. An ending
// signal (Ctrl+C, kill, logout) is looked at with Escape and leaves the same
// way, through the orderly shutdown.
bool run_loop_turn(MatchState& state, GameAssets& assets, const Computers& computers) {
    if (!window_is_active()) {
        hold_while_inactive();
    }
    read_window_input_now();
    if (key[KEY_ESC] || ending_signal() != 0) {
        return false;
    }
    while (speed > 0) {
        PlayerInput c1{}, c2{};
        const int winner = play_tick(state, assets, decide(computers, state, assets, c1, c2));
        if (winner != 0) {
            quit_with_message(winner_text(winner));
        }
        speed.fetch_sub(1);
    }
    draw_frame(state, assets);
    show_frame_now();
    return true;
}

void run_main_loop(MatchState& state, GameAssets& assets, const Computers& computers) {
    while (run_loop_turn(state, assets, computers)) {
    }
}

void shut_down(GameAssets& assets) {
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
