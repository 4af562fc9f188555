// The front end's entry and its title menu; the screens below it have
// files of their own (screens.h), and every menu is asked through one
// loop (menu_loop.h).
#include "front_end.h"

#include "clock.h"
#include "look_media.h"
#include "look_pictures.h"
#include "match.h"
#include "match_screen.h"
#include "menu_input.h"
#include "quit.h"
#include "screens.h"
#include "translation.h"

#include <memory>
#include <string>

static const int TITLE_DEMO_AFTER_MS = 20000; // the title untouched this long plays itself

// Before the window opens: the settings read (a file that could not be
// read set aside, and the line that says so).
struct FrontEndStart {
    Settings settings;
    SettingsFile file;
    std::string said;
};

static void play_until_menu(FrontEnd& fe, const MatchKind& kind) {
    AutoMemory none{};
    while (play_match(fe, kind, none) == AfterMatch::rematch && !fe.leaving) {
    }
}

static void run_front_end(GameAssets& assets, const Options& options, FrontEndStart& start) {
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
    load_look_media();

    enum { TWO, COMPUTER, DEMO, NETWORK, REPLAYS, SETTINGS, QUIT };
    Menu menu;
    menu.title = "paddleball";
    menu.title_picture = true;
    menu.idle_after_ms = TITLE_DEMO_AFTER_MS;
    menu.note = said;
    while (!fe.leaving) {
        // In the language of the moment: the settings may have changed it.
        menu.keys = tr("Enter wybiera · Escape: Wyjście");
        menu.items = {{tr("Dwóch graczy"), "", TWO}, {tr("Z komputerem"), "", COMPUTER},
                      {tr("Pokaz"), "", DEMO},       {tr("Przez sieć"), "", NETWORK},
                      {tr("Powtórki"), "", REPLAYS}, {tr("Ustawienia"), "", SETTINGS},
                      {tr("Wyjście"), "", QUIT}};
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (fe.leaving) {
            break;
        }
        if (a.kind == MenuAnswerKind::back) {
            menu.chosen = QUIT; // Escape at the title lights the way out
            continue;
        }
        if (a.kind == MenuAnswerKind::idle) {
            title_demo(fe, menu);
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
        say_line(fill(tr("nie mogę zapisać ustawień: %s"), why.c_str()));
    }
    free_look_media();
    free_look_pictures();
}

WayToPlay front_end(const Options& options) {
    const std::shared_ptr<FrontEndStart> start = std::make_shared<FrontEndStart>();
    WayToPlay way;
    way.before_window = [options, start](StartRequest& request) {
        start->settings = load_settings(start->file, start->said);
        if (start->settings.broker_list_damaged) {
            // TRANSLATORS: the settings file's path, then the brokers' list.
            say_line(fill(tr("Lista pośredników MQTT w %s jest nieczytelna; gram z domyślną: %s"),
                          start->file.path.c_str(), DEFAULT_BROKERS));
        }
        apply_language(start->settings);
        const WindowWanted w = window_wanted(options, start->settings);
        request.scale = w.scale;
        request.largest = w.largest;
        request.fullscreen = w.full;
        request.wake_on_ticks = true; // the menus sleep between looks
        return -1;
    };
    way.play = [options, start](MatchState&, GameAssets& assets) {
        run_front_end(assets, options, *start);
    };
    return way;
}
