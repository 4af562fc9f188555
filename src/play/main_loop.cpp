// The main loop of a match at one keyboard, and its helpers.
#include "main_loop.h"

#include "auto_memory_file.h"
#include "background.h"
#include "clock.h"
#include "controller_input.h"
#include "ending_signals.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "sound_setup.h"
#include "tick_loop.h"
#include "translation.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>

static const int WINDOW_SIZE_LOOK_MS = 500;
static const int VISIBLE_W = 640;
static const int VISIBLE_H = 480;

// While the window is inactive the clock is stopped, the sounds are paused
// and the loop sleeps; back in focus, play resumes from the same state and
// the time away is not caught up. The library has already released every key.
// False when what ends the match from outside came meanwhile.
static bool hold_while_inactive(const LoopSetup& setup) {
    stop_clock();
    hold_sounds();
    slow_background_while_held(true);
    bool ended = false;
    if (setup.outside) {
        while (!wait_until_window_active(HELD_LOOK_MS) && !(ended = (*setup.outside)())) {
        }
    } else {
        wait_until_window_active();
    }
    slow_background_while_held(false);
    release_held_sounds();
    start_clock();
    return !ended;
}

// The computer decides from the state as it stands before the tick, as a
// person reacts to the frame on screen. A recording gives both sides; false
// when it has no more.
static bool decide(const LoopSetup& setup, const MatchState& state, const GameAssets& assets,
                   PlayerInput& c1, PlayerInput& c2, TickInput& input) {
    if (setup.replay) {
        PlayerInput recorded[2];
        if (!next_replay_tick(*setup.replay, recorded)) {
            if (setup.end) {
                setup.end->replay_over = true;
                return false;
            }
            quit_with_message(unfinished_replay_text(state).c_str());
        }
        c1 = recorded[0];
        c2 = recorded[1];
        input.p1 = &c1;
        input.p2 = &c2;
        return true;
    }
    if (setup.p1) {
        c1 = computer_decide(*setup.p1, state, assets);
        input.p1 = &c1;
    }
    if (setup.p2) {
        c2 = computer_decide(*setup.p2, state, assets);
        input.p2 = &c2;
    }
    if (setup.keys) {
        input.keys1 = &setup.keys[0];
        input.keys2 = &setup.keys[1];
    }
    return true;
}

// A file that cannot be written costs the next run what was learnt, not
// this one anything: said in a line, and the game ends as it would.
void keep_what_auto_learnt(const LoopSetup& setup) {
    std::string why;
    if (setup.learns && !keep_auto_memory(setup.person_side, setup.learns->rules,
                                          what_auto_learnt(*setup.learns), why)) {
        say_line(fill(tr("nie mogę zapamiętać, jak grasz (%s)"), why.c_str()));
    }
}

// False once the match is over in the window (setup.end).
static bool run_tick(MatchState& state, GameAssets& assets, const LoopSetup& setup) {
    PlayerInput c1{}, c2{}, seen[2]{}, pads[2]{};
    TickInput input;
    if (!decide(setup, state, assets, c1, c2, input)) {
        return false;
    }
    if (setup.controllers) {
        bool held[2];
        PadControls read[2];
        read_controllers(read, held);
        pads[0] = player_input_of(read[0]);
        pads[1] = player_input_of(read[1]);
        input.pad1 = held[0] ? &pads[0] : nullptr;
        input.pad2 = held[1] ? &pads[1] : nullptr;
    }
    if (setup.recorder) {
        input.seen = seen;
    }
    const int winner = play_tick(state, assets, input);
    if (setup.recorder) {
        record_tick(*setup.recorder, seen, state);
    }
    if (winner != 0) {
        if (setup.recorder) {
            finish_recording(*setup.recorder, state, winner);
        }
        keep_what_auto_learnt(setup);
        if (setup.end) {
            setup.end->winner = winner;
            return false;
        }
        quit_with_message(winner_text(winner));
    }
    return true;
}

// A full-screen window covers its monitor, and the manager resizes it when
// that monitor changes (another resolution, the window moved to another
// monitor when its own went away). Twice a second the window's size is
// looked at, and the picture placed again: the largest whole enlargement
// that fits the window and the library's screen, which keeps the size it
// was opened with, centred, black around.
static void follow_the_window_size() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point next{};
    static int last_w = -1, last_h = -1;
    const Clock::time_point now = Clock::now();
    if (now < next) {
        return;
    }
    next = now + std::chrono::milliseconds(WINDOW_SIZE_LOOK_MS);
    int w = 0, h = 0;
    if (!window_size_now(w, h) || (w == last_w && h == last_h)) {
        return;
    }
    last_w = w;
    last_h = h;
    const int room_w = std::min(w, SCREEN_W), room_h = std::min(h, SCREEN_H);
    const int scale = std::max(1, std::min(room_w / VISIBLE_W, room_h / VISIBLE_H));
    clear_to_color(screen, makecol(0, 0, 0));
    place_frame(scale, (room_w - VISIBLE_W * scale) / 2, (room_h - VISIBLE_H * scale) / 2);
}

// One turn's parts, handed to the one loop through one pointer.
struct LocalTurn {
    MatchState& state;
    GameAssets& assets;
    const LoopSetup& setup;
};

// Escape is looked at once per turn, before the catch-up run; every tick
// that is due runs before the next frame, however many there are. An ending
// signal (Ctrl+C, kill, logout) is looked at with Escape and leaves the same
// way, through the orderly shutdown.
static bool look_before_ticks(const LocalTurn& t) {
    if (!window_is_active() && !hold_while_inactive(t.setup)) {
        return false;
    }
    if (t.setup.outside && (*t.setup.outside)()) {
        return false;
    }
    if (t.setup.rests) {
        read_window_input_if_any();
    } else {
        read_window_input_now();
    }
    if ((t.setup.leave ? *t.setup.leave : key[KEY_ESC] != 0) || ending_signal() != 0) {
        return false;
    }
    if (t.setup.follow_window_size) {
        follow_the_window_size();
    }
    return true;
}

// A recording played faster runs so many of its ticks for each of the clock's.
static bool run_due_tick(const LocalTurn& t) {
    for (int i = 0; i < t.setup.replay_speed; ++i) {
        if (!run_tick(t.state, t.assets, t.setup)) {
            return false;
        }
    }
    return true;
}

// Frames between two ticks are the same picture: resting, the loop draws
// once after the ticks that ran. The bare game draws again at once.
static void draw_after_ticks(const LocalTurn& t, bool ran) {
    static bool drawn = false;
    if (!t.setup.rests || ran || !drawn) {
        draw_frame(t.state, t.assets);
        show_frame_now();
        drawn = true;
    }
}

bool run_loop_turn(MatchState& state, GameAssets& assets, const LoopSetup& setup) {
    const LocalTurn turn{state, assets, setup};
    const LocalTurn* t = &turn;
    TickLoop loop;
    loop.look = [t] { return look_before_ticks(*t); };
    loop.tick = [t] { return run_due_tick(*t); };
    loop.draw = [t](bool ran) { draw_after_ticks(*t, ran); };
    loop.rests = setup.rests;
    return tick_loop_turn(loop);
}

void run_main_loop(MatchState& state, GameAssets& assets, const LoopSetup& setup) {
    LoopSetup running = setup;
    running.controllers = false;
    bool first = true;
    while (run_loop_turn(state, assets, running)) {
        // Once the first frame is on the screen, so that starting them (a
        // few milliseconds of SDL looking at the input devices) delays
        // nothing a player sees; the sides people play take them.
        if (first && setup.controllers) {
            running.controllers = start_controllers(!setup.p1, !setup.p2);
        }
        first = false;
    }
    keep_what_auto_learnt(setup);
}
