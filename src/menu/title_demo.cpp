// The title left untouched for a while plays itself, as the arcade's
// cabinets did: two computers play a match behind the title's menu,
// silently (the music plays on), one frame a tick. Any key, click or
// controller button ends it and the title is back with the item that was
// lit; the key does nothing else. A match won starts the next.
#include "clock.h"
#include "computer.h"
#include "ending_signals.h"
#include "match.h"
#include "match_screen.h"
#include "render.h"
#include "screens.h"
#include "tick_loop.h"
#include "window_focus.h"
#include "x11_window.h"

static void new_demo_match(MatchState& state, ComputerPlayer& left, ComputerPlayer& right,
                           Rules rules) {
    init_match(state, rules);
    const uint64_t seed = seed_from_clock();
    init_computer(left, 1, Level::normal, seed, AutoMemory{});
    init_computer(right, 2, Level::normal, seed + 1, AutoMemory{});
    // Tiring, as the menu's demo does: its points are won, not endless.
    let_computer_tire(left);
    let_computer_tire(right);
}

// Whether the player came back: anything but the pointer's drift.
static bool player_is_back(std::vector<MenuEvent>& events) {
    events.clear();
    take_menu_events(events, false);
    for (const MenuEvent& e : events) {
        if (e.kind != MenuEventKind::pointer) {
            return true;
        }
    }
    return false;
}

struct DemoTurn {
    FrontEnd& fe;
    const GameAssets& assets;
    MatchState state{};
    ComputerPlayer left{}, right{};
    TickEvents silent{}; // counted, never played
    std::vector<MenuEvent> events{};
};

void title_demo(FrontEnd& fe, const Menu& title) {
    GameAssets& assets = *fe.assets;
    ScreenPicture over = picture_of(title);
    over.demo = true;
    screen_over_frames(assets, over);
    DemoTurn turn{fe, assets};
    new_demo_match(turn.state, turn.left, turn.right, menu_rules(fe));
    DemoTurn* t = &turn;
    TickLoop loop;
    loop.look = [t] {
        if (ending_signal() != 0) {
            t->fe.leaving = true;
            return false;
        }
        return window_is_active() && !player_is_back(t->events);
    };
    loop.tick = [t] {
        const PlayerInput c1 = computer_decide(t->left, t->state, t->assets);
        const PlayerInput c2 = computer_decide(t->right, t->state, t->assets);
        TickInput input;
        input.p1 = &c1;
        input.p2 = &c2;
        input.silent = &t->silent;
        if (play_tick(t->state, t->assets, input) != 0) {
            new_demo_match(t->state, t->left, t->right, menu_rules(t->fe));
        }
        return true;
    };
    // One frame a tick: the picture changes with the ticks alone.
    loop.draw = [t](bool ran) {
        static bool drawn = false;
        if (ran || !drawn) {
            draw_frame(t->state, t->assets);
            show_frame_now();
            drawn = true;
        }
    };
    forget_menu_events();
    match_starts_now();
    start_clock();
    run_tick_loop(loop);
    stop_clock();
    end_screen_over_frames();
    forget_menu_events();
}
