// The one loop every menu of the front end is asked through, and what the
// screens share besides: the window and the volumes as the settings ask
// for them. It knows none of the screens.
#include "menu_loop.h"

#include "background.h"
#include "cues.h"
#include "ending_signals.h"
#include "game_window.h"
#include "look_media.h"
#include "menu_input.h"
#include "quit.h"
#include "render.h"
#include "show.h"
#include "translation.h"
#include "window_focus.h"
#include "x11_window.h"

#include <allegro.h>
#include <chrono>

static const int LOOK_MS = 250;    // a menu's longest sleep between two looks
static const int NET_LOOK_MS = 10; // with a network match held behind it

// While a menu waits the library's background thread runs rarely: the
// menu reads the X server's events itself as they come.
struct QuietBackground {
    QuietBackground() { slow_background_while_held(true); }
    ~QuietBackground() { slow_background_while_held(false); }
};

// What an answer that leaves the menu sounds like: a tick under a value's
// change, a confirmation, a step back. (The lit item's move ticks once it
// is drawn; typing is silent.)
static void sound_of(const MenuAnswer& a) {
    switch (a.kind) {
    case MenuAnswerKind::left:
    case MenuAnswerKind::right:
        play_menu_sound(MenuSound::move);
        break;
    case MenuAnswerKind::chose:
        play_menu_sound(MenuSound::choose);
        break;
    case MenuAnswerKind::back:
        play_menu_sound(MenuSound::back);
        break;
    default:
        break;
    }
}

MenuAnswer ask(FrontEnd& fe, Menu& menu, const MatchState* field,
               const std::function<bool()>* between) {
    using Clock = std::chrono::steady_clock;
    const QuietBackground quiet;
    bool changed = true;
    bool moved_sound = false;
    std::vector<MenuEvent> events;
    Clock::time_point touched = Clock::now();
    for (;;) {
        if (ending_signal() != 0) {
            fe.leaving = true;
            return MenuAnswer{MenuAnswerKind::back, 0};
        }
        if (between && !(*between)()) {
            return MenuAnswer{MenuAnswerKind::back, 0};
        }
        events.clear();
        take_menu_events(events, menu_is_typing(menu));
        for (const MenuEvent& e : events) {
            const MenuAnswer a = menu_takes(menu, e);
            if (a.kind == MenuAnswerKind::moved) {
                changed = true;
                moved_sound = moved_sound ||
                              (e.kind != MenuEventKind::character &&
                               !(e.kind == MenuEventKind::press && e.scancode == KEY_BACKSPACE));
            } else if (a.kind != MenuAnswerKind::none) {
                sound_of(a);
                return a;
            }
        }
        if (!events.empty() || !window_is_active()) {
            touched = Clock::now();
        } else if (menu.idle_after_ms > 0 &&
                   Clock::now() - touched >= std::chrono::milliseconds(menu.idle_after_ms)) {
            return MenuAnswer{MenuAnswerKind::idle, 0};
        }
        if (changed) {
            draw_menu(*fe.assets, menu, field);
            show_frame_now();
            changed = false;
            // After the picture, so that the sound never delays it.
            if (moved_sound) {
                play_menu_sound(MenuSound::move);
                moved_sound = false;
            }
        }
        std::string why;
        if (!keep_settings_if_due(fe.file, fe.settings, false, why)) {
            menu.note = fill(tr("Nie mogę zapisać ustawień: %s"), why.c_str());
            changed = true;
        }
        // A match held behind the menu needs its link looked after often.
        const int look_ms = between           ? NET_LOOK_MS
                            : fe.file.changed ? SETTINGS_WRITE_DELAY_MS / 5
                                              : LOOK_MS;
        wait_for_menu_input(look_ms);
    }
}

bool goes_back(const FrontEnd& fe, const MenuAnswer& answer, int back_action) {
    return fe.leaving || answer.kind == MenuAnswerKind::back ||
           (answer.kind == MenuAnswerKind::chose && answer.action == back_action);
}

void refuse(Menu& menu, const std::string& why) {
    menu.note = why;
    play_menu_sound(MenuSound::refuse);
}

void settings_were_changed(FrontEnd& fe) {
    settings_changed(fe.file);
}

// The window the settings ask for, or the command line's over them.
WindowWanted window_wanted(const Options& o, const Settings& settings) {
    WindowWanted w;
    if (o.scale != 1 || o.scale_auto || o.fullscreen) {
        w.scale = o.scale;
        w.largest = o.scale_auto;
        w.full = o.fullscreen;
        return w;
    }
    switch (settings.window) {
    case WindowChoice::x2:
        w.scale = 2;
        break;
    case WindowChoice::x3:
        w.scale = 3;
        break;
    case WindowChoice::largest:
        w.largest = true;
        break;
    case WindowChoice::fullscreen:
        w.full = true;
        break;
    default:
        break;
    }
    return w;
}

void apply_window(FrontEnd& fe) {
    const WindowWanted w = window_wanted(fe.options, fe.settings);
    if (!open_game_window(window_size_for(w.scale, w.largest, w.full), w.full, place_frame)) {
        // The size asked for cannot be had: back to the plain window.
        open_game_window(window_size_for(1, false, false), false, place_frame);
    }
    watch_window_focus(); // a new graphics mode may have cleared its callbacks
}

std::string score_line(const MatchState& state) {
    // TRANSLATORS: the match's score under its end, the left player's first.
    return fill(tr("Wynik: %d : %d"), state.p1.score, state.p2.score);
}

void apply_language(const Settings& settings) {
    const Language wanted = settings.language == LanguageChoice::automatic
                                ? desktop_language()
                                : static_cast<Language>(static_cast<int>(settings.language) - 1);
    std::string why;
    use_language(wanted, why);
    if (!why.empty()) {
        say_line(why);
    }
}

void apply_volumes(FrontEnd& fe) {
    set_cue_volumes(*fe.assets, fe.settings.music_volume, fe.settings.effects_volume);
    // The show as the settings have it, unless this run was started plain.
    set_match_show(fe.settings.match_show && !fe.options.plain);
}
