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
#include "window_focus.h"
#include "x11_window.h"

static const int FRAME_WAIT_LIMIT_MS = 11; // as the power-saving loop's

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

void title_demo(FrontEnd& fe, const Menu& title) {
    GameAssets& assets = *fe.assets;
    ScreenPicture over = picture_of(title);
    over.demo = true;
    screen_over_frames(assets, over);
    MatchState state{};
    ComputerPlayer left, right;
    new_demo_match(state, left, right, menu_rules(fe));
    TickEvents silent; // counted, never played
    std::vector<MenuEvent> events;
    forget_menu_events();
    speed = 0;
    start_clock();
    for (;;) {
        if (ending_signal() != 0) {
            fe.leaving = true;
            break;
        }
        if (!window_is_active() || player_is_back(events)) {
            break;
        }
        while (speed > 0) {
            const PlayerInput c1 = computer_decide(left, state, assets);
            const PlayerInput c2 = computer_decide(right, state, assets);
            TickInput input;
            input.p1 = &c1;
            input.p2 = &c2;
            input.silent = &silent;
            if (play_tick(state, assets, input) != 0) {
                new_demo_match(state, left, right, menu_rules(fe));
            }
            speed.fetch_sub(1);
        }
        draw_frame(state, assets);
        show_frame_now();
        wait_for_due_tick(FRAME_WAIT_LIMIT_MS);
    }
    stop_clock();
    end_screen_over_frames();
    forget_menu_events();
}
