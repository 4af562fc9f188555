// The front end's entry, its title menu and the menu of a match against the
// computer; the other screens have files of their own.
#include "front_end.h"

#include "auto_memory_file.h"
#include "background.h"
#include "clock.h"
#include "cues.h"
#include "ending_signals.h"
#include "front_end_parts.h"
#include "game_window.h"
#include "match.h"
#include "menu_input.h"
#include "quit.h"
#include "render.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>

static const int LOOK_MS = 250;    // a menu's longest sleep between two looks
static const int NET_LOOK_MS = 10; // with a network match held behind it

// A letter as the key's cap prints it: upper case.
std::string key_name(int scancode) {
    const char* name = scancode_to_name(scancode);
    std::string text = name && *name ? name : "?";
    if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// While a menu waits the library's background thread runs rarely: the
// menu reads the X server's events itself as they come.
struct QuietBackground {
    QuietBackground() { slow_background_while_held(true); }
    ~QuietBackground() { slow_background_while_held(false); }
};

MenuAnswer ask(FrontEnd& fe, Menu& menu, const MatchState* field,
               const std::function<bool()>* between) {
    const QuietBackground quiet;
    bool changed = true;
    std::vector<MenuEvent> events;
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
            } else if (a.kind != MenuAnswerKind::none) {
                return a;
            }
        }
        if (changed) {
            draw_menu(*fe.assets, menu, field);
            show_frame_now();
            changed = false;
        }
        std::string why;
        if (!keep_settings_if_due(fe.file, fe.settings, false, why)) {
            menu.note = "Nie mogę zapisać ustawień: " + why;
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

void settings_were_changed(FrontEnd& fe) {
    settings_changed(fe.file);
}

// The window the settings ask for, or the command line's over them.
static bool window_wanted(const Options& o, const Settings& settings, WindowSize& size) {
    int scale = 1;
    bool largest = false, full = false;
    if (o.scale != 1 || o.scale_auto || o.fullscreen) {
        scale = o.scale;
        largest = o.scale_auto;
        full = o.fullscreen;
    } else {
        switch (settings.window) {
        case WindowChoice::x2:
            scale = 2;
            break;
        case WindowChoice::x3:
            scale = 3;
            break;
        case WindowChoice::largest:
            largest = true;
            break;
        case WindowChoice::fullscreen:
            full = true;
            break;
        default:
            break;
        }
    }
    size = window_size_for(scale, largest, full);
    return full;
}

void apply_window(FrontEnd& fe) {
    WindowSize size{};
    const bool full = window_wanted(fe.options, fe.settings, size);
    if (!open_game_window(size, full)) {
        // The size asked for cannot be had: back to the plain window.
        open_game_window(window_size_for(1, false, false), false);
    }
    watch_window_focus(); // a new graphics mode may have cleared its callbacks
}

void prepare_front_end(const Options& options, FrontEndStart& start) {
    start.settings = load_settings(start.file, start.said);
    start.fullscreen = window_wanted(options, start.settings, start.window);
}

void apply_volumes(FrontEnd& fe) {
    set_cue_volumes(*fe.assets, fe.settings.music_volume, fe.settings.effects_volume);
}

static const char* const LEVEL_TEXTS[] = {"łatwy", "średni", "trudny", "dopasowany", "mistrz"};
// The order of strength, as the menu lists them.
static const Level LEVEL_ORDER[] = {Level::easy, Level::normal, Level::hard, Level::master,
                                    Level::automatic};

static int level_index(Level level) {
    for (int i = 0; i < 5; ++i) {
        if (LEVEL_ORDER[i] == level) {
            return i;
        }
    }
    return 1;
}

static std::string side_text(const Settings& s) {
    const KeyBinding& k = s.keys[s.person_side - 1];
    return std::string(s.person_side == 1 ? "lewą" : "prawą") + " (" + key_name(k.up) + ", " +
           key_name(k.down) + ", " + key_name(k.serve) + ")";
}

// Playing against the computer: which side the person plays and at which
// level, remembered for next time; auto can start afresh for a new player.
static void computer_menu(FrontEnd& fe) {
    enum { SIDE = 1, LEVEL, PLAY, NEW_PLAYER, BACK };
    Menu menu;
    menu.title = "Z komputerem";
    for (;;) {
        Settings& s = fe.settings;
        menu.items = {{"Grasz stroną", side_text(s), SIDE},
                      {"Poziom", LEVEL_TEXTS[static_cast<int>(s.level)], LEVEL},
                      {"Graj", "", PLAY}};
        if (s.level == Level::automatic) {
            menu.items.push_back({"Graj jako nowy gracz", "", NEW_PLAYER});
        }
        menu.items.push_back({"Wróć", "", BACK});
        menu.chosen = std::min(menu.chosen, static_cast<int>(menu.items.size()) - 1);
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (a.kind == MenuAnswerKind::back || fe.leaving) {
            return;
        }
        const int step = a.kind == MenuAnswerKind::left ? -1 : 1;
        if (a.action == SIDE) {
            s.person_side = 3 - s.person_side;
            settings_were_changed(fe);
        } else if (a.action == LEVEL) {
            s.level = LEVEL_ORDER[(level_index(s.level) + 5 + step) % 5];
            settings_were_changed(fe);
        } else if (a.kind != MenuAnswerKind::chose) {
            continue;
        } else if (a.action == PLAY || a.action == NEW_PLAYER) {
            MatchKind kind;
            kind.computer_left = s.person_side == 2;
            kind.computer_right = s.person_side == 1;
            kind.level = s.level;
            kind.auto_new = a.action == NEW_PLAYER;
            AutoMemory learnt{};
            if (!kind.auto_new) {
                learnt = load_auto_memories().by_person_side[s.person_side - 1];
            }
            while (play_match(fe, kind, learnt) == AfterMatch::rematch && !fe.leaving) {
                kind.auto_new = false; // the rematch goes on from what it learnt
            }
            return;
        } else if (a.action == BACK) {
            return;
        }
    }
}

static void play_until_menu(FrontEnd& fe, const MatchKind& kind) {
    AutoMemory none{};
    while (play_match(fe, kind, none) == AfterMatch::rematch && !fe.leaving) {
    }
}

void run_front_end(GameAssets& assets, const Options& options, FrontEndStart& start) {
    FrontEnd fe;
    fe.assets = &assets;
    fe.options = options;
    fe.settings = start.settings;
    fe.file = start.file;
    const std::string said = start.said;
    stop_clock(); // ticks only while a match runs
    fe.controllers = start_menu_input();
    apply_volumes(fe);
    init_match(fe.field);

    enum { TWO, COMPUTER, DEMO, NETWORK, REPLAYS, SETTINGS, QUIT };
    Menu menu;
    menu.title = "paddleball";
    menu.items = {{"Dwóch graczy", "", TWO}, {"Z komputerem", "", COMPUTER},
                  {"Pokaz", "", DEMO},       {"Przez sieć", "", NETWORK},
                  {"Powtórki", "", REPLAYS}, {"Ustawienia", "", SETTINGS},
                  {"Wyjście", "", QUIT}};
    menu.note = said;
    while (!fe.leaving) {
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (fe.leaving) {
            break;
        }
        if (a.kind == MenuAnswerKind::back) {
            menu.chosen = QUIT; // Escape at the title lights the way out
            continue;
        }
        if (a.kind != MenuAnswerKind::chose) {
            continue;
        }
        if (a.action == QUIT) {
            break;
        }
        forget_menu_events();
        switch (a.action) {
        case TWO:
            play_until_menu(fe, MatchKind{});
            break;
        case COMPUTER:
            computer_menu(fe);
            break;
        case DEMO: {
            MatchKind demo;
            demo.computer_left = demo.computer_right = true;
            play_until_menu(fe, demo);
            break;
        }
        case NETWORK:
            network_menu(fe);
            break;
        case REPLAYS:
            replays_menu(fe);
            break;
        case SETTINGS:
            settings_menu(fe);
            break;
        default:
            break;
        }
        forget_menu_events();
    }
    std::string why;
    if (!keep_settings_if_due(fe.file, fe.settings, true, why)) {
        say_line("nie mogę zapisać ustawień: " + why);
    }
}
