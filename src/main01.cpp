// paddleball: the entry and the start-up, in their one fixed order. The
// command line names one way to play; its hooks come in before the
// library and the window, and after the start-up to play. The main loop
// is the way's, the orderly shutdown the same for every way.
#include "arcade.h"
#include "assets.h"
#include "background.h"
#include "clock.h"
#include "cues.h"
#include "ending_signals.h"
#include "front_end.h"
#include "game.h"
#include "game_window.h"
#include "local_way.h"
#include "match.h"
#include "net_way.h"
#include "options.h"
#include "quick_way.h"
#include "quit.h"
#include "render.h"
#include "show.h"
#include "sound_setup.h"
#include "translation.h"
#include "watch_way.h"
#include "way_to_play.h"
#include "window_focus.h"
#include "x11_window.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <string>

static const int COLOUR_DEPTH = 16;
static const int EXIT_USAGE = 2;
static const int FULL_VOLUME = 255;

// The launcher and play.sh start the game in the folder of its pictures and
// sounds; a file the player names is meant from where they started it.
static void from_start_dir(std::string& path) {
    const char* start = std::getenv("PADDLEBALL_START_DIR");
    if (!path.empty() && path[0] != '/' && start && start[0] == '/') {
        path = std::string(start) + "/" + path;
    }
}

// The one way the options name. Without options: two people at one
// keyboard, the game as it has always been.
static WayToPlay way_named_by(const Options& options) {
    if (options.list_controllers) {
        return controllers_listing(options);
    }
    if (options.list_games) {
        return home_games_listing();
    }
    if (!options.watch.empty() || !options.watch_code.empty()) {
        return watching(options);
    }
    if (options.menu) {
        return front_end(options);
    }
    if (options.quick) {
        return quick_match(options);
    }
    if (network_game(options)) {
        return network_match(options);
    }
    return local_match(options);
}

// --rules arcade with pictures those rules cannot play with: said in one
// line before any window opens. Pictures that cannot be read are said by
// the loading, as ever.
static bool rules_fit_the_pictures(const Options& options) {
    RuleSizes sizes{};
    if (options.rules != Rules::arcade || !installed_rule_sizes(sizes) || arcade_accepts(sizes)) {
        return true;
    }
    say_line(arcade_refusal(sizes));
    return false;
}

// Every start but the bare game's speaks the desktop's language (its
// --help and its refusals too); the bare game reads no locale at all.
static void speak_the_desktops_language() {
    std::string why;
    if (!start_translations(why)) {
        if (desktop_language() != Language::polish) {
            say_line(fill(tr("%s; gram po polsku."), why.c_str()));
        }
        return;
    }
    use_language(desktop_language(), why);
    if (!why.empty()) {
        say_line(why);
    }
}

int main(int argc, char** argv) {
    if (argc > 1) {
        speak_the_desktops_language();
    }
    Options options;
    const int status = parse_options(argc, argv, options);
    if (status >= 0) {
        return status;
    }
    if (!rules_fit_the_pictures(options)) {
        return EXIT_USAGE;
    }
    set_match_show(!options.plain);
    from_start_dir(options.record_path);
    from_start_dir(options.replay_path);
    const WayToPlay way = way_named_by(options);
    StartRequest start;
    start.scale = options.scale;
    start.largest = options.scale_auto;
    start.fullscreen = options.fullscreen;
    // The bare game keeps its loop that never waits, and its whole frames.
    start.wake_on_ticks = !options.bare;
    send_whole_frames(options.bare);
    if (way.before_window) {
        const int ended = way.before_window(start);
        if (ended >= 0) {
            return ended;
        }
    }
    use_game_background_manager();
    if (allegro_init() != 0) {
        // With no X display there is no system driver, and every further
        // library call would crash; there is no box to show this in either.
        std::fprintf(stderr, tr("paddleball: nie mogę uruchomić biblioteki Allegro: %s\n"),
                     allegro_error);
        return 0;
    }
    catch_ending_signals();
    end_game_if_window_lost();
    install_keyboard();
    set_color_depth(COLOUR_DEPTH);
    name_window_for_desktop();
    const WindowSize size = window_size_for(start.scale, start.largest, start.fullscreen);
    if (!open_game_window(size, start.fullscreen, place_frame)) {
        quit_with_message(tr("Nie mogę otworzyć okna gry 640x480 !"));
    }
    // A machine without a sound device gets the silent driver: samples still
    // load and playing them does nothing.
    prepare_sound();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    say_if_silent();
    set_volume(FULL_VOLUME, FULL_VOLUME);
    install_timer();
    wake_the_loop_on_ticks(start.wake_on_ticks);
    start_clock();

    GameAssets assets{};
    load_assets(assets);
    MatchState state{};
    init_match(state, options.rules);
    play_music_cue(assets);
    watch_window_focus();

    way.play(state, assets);
    shut_down(assets);
    if (const int sig = ending_signal()) {
        end_by_signal(sig);
    }
    return 0;
}
END_OF_MAIN()
