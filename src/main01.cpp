// paddleball: the entry and the start-up, in their fixed order; the main
// loop and the orderly shutdown are in main_loop.
#include "assets.h"
#include "auto_memory_file.h"
#include "background.h"
#include "broadcast.h"
#include "clipboard.h"
#include "clock.h"
#include "code_watch.h"
#include "controllers.h"
#include "cues.h"
#include "data_folder.h"
#include "ending_signals.h"
#include "front_end.h"
#include "game.h"
#include "game_window.h"
#include "home_games.h"
#include "main_loop.h"
#include "match.h"
#include "net_game.h"
#include "online_game.h"
#include "options.h"
#include "quit.h"
#include "render.h"
#include "replay.h"
#include "sound_setup.h"
#include "watch_game.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

static const int COLOUR_DEPTH = 16;
static const int FULL_VOLUME = 255;

static const int EXIT_REPLAY = 3; // a recording that cannot be played

// The launcher and play.sh start the game in the folder of its pictures and
// sounds; a file the player names is meant from where they started it.
static void from_start_dir(std::string& path) {
    const char* start = std::getenv("PADDLEBALL_START_DIR");
    if (!path.empty() && path[0] != '/' && start && start[0] == '/') {
        path = std::string(start) + "/" + path;
    }
}

// --replay: the recording is read and run through the rules before any
// window opens, so that a damaged one, one of other pictures or one the
// rules no longer agree with is said at once. Returns -1 to play it, or the
// exit status.
static int read_and_check_replay(const Options& options, Replay& replay) {
    std::string message;
    if (!read_replay_file(options.replay_path, replay, message)) {
        say_line(message);
        return EXIT_REPLAY;
    }
    RuleSizes installed{};
    if (!installed_rule_sizes(installed)) {
        if (!options.check) {
            return -1; // the game says which picture is missing, as ever
        }
        say_line("nie mogę odczytać obrazków piłki i paletek, z którymi nagranie trzeba porównać");
        return EXIT_REPLAY;
    }
    ReplayOutcome outcome;
    if (!check_replay(replay, installed, outcome, message)) {
        say_line(options.replay_path + ": " + message);
        return EXIT_REPLAY;
    }
    if (options.check) {
        std::printf("%s\n", outcome_text(outcome).c_str());
        return 0;
    }
    return -1;
}

// A watcher's --record: the file named, or one in the data folder.
static std::string watch_record_path(const Options& options) {
    if (!options.record) {
        return "";
    }
    std::string why;
    const std::string path =
        options.record_path.empty() ? new_replay_path(why) : options.record_path;
    if (path.empty()) {
        say_line("nie mogę nagrywać (" + why + "); oglądam bez nagrywania.");
    }
    return path;
}

// --record: the file the player named or one in the data folder; one that
// cannot be written is said, and the match is played all the same.
static bool start_recording_if_asked(const Options& options, const GameAssets& assets,
                                     uint64_t seed, const LoopSetup& setup, Recorder& recorder) {
    if (!options.record) {
        return false;
    }
    std::string path = options.record_path, why;
    if (path.empty()) {
        path = new_replay_path(why);
        if (path.empty()) {
            say_line("nie mogę nagrywać (" + why + "); gram bez nagrywania.");
            return false;
        }
    }
    ReplayHeader header;
    header.game_version = PADDLEBALL_VERSION;
    header.sizes = rule_sizes(assets);
    header.sides[0] = replay_side_of(setup.p1, options.level, seed);
    header.sides[1] = replay_side_of(setup.p2, options.level, seed + 1);
    if (network_game(options)) {
        header.sides[options.host ? 1 : 0].kind = SideKind::remote; // the other's machine
    }
    return start_recording(recorder, path, header);
}

// --list-controllers: what the game sees, and the side each would play.
static int list_controllers(const Options& options) {
    if (!start_controllers(!options.computer_left, !options.computer_right)) {
        std::printf("Nie mogę sprawdzić kontrolerów: %s\n", controllers_error());
        return 0;
    }
    const std::vector<std::string> lines = describe_controllers();
    if (lines.empty()) {
        std::printf("Nie widzę żadnego kontrolera.\n");
    }
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    stop_controllers();
    return 0;
}

// --list-games: the games the Avahi daemon finds within 2 s (sooner once
// it has told all it knows), one line each.
static int list_home_games() {
    std::string why;
    HomeBrowser* browser = browse_home_games(why);
    if (!browser) {
        std::printf("%s\n", no_home_network_line(why).c_str());
        return EXIT_NETWORK;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!home_browse_settled(browser) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::vector<HomeGame> games = home_games_now(browser);
    stop_browsing(browser);
    if (games.empty()) {
        std::printf("Nie widzę gier w sieci domowej.\n");
    }
    for (const HomeGame& game : games) {
        std::printf("%s\n", home_game_line(game).c_str());
    }
    return 0;
}

static OnlineConfig online_config(const Options& options) {
    OnlineConfig config;
    if (!options.broker.empty()) {
        config.broker = options.broker;
    }
    if (!options.stun.empty()) {
        config.stun = options.stun;
    }
    return config;
}

// A host's watchers by a code, with --online or --broadcast: their code
// printed beside the match's; null when the host takes none, or (after
// saying why) when the broker cannot be had.
static Broadcast* open_broadcast(const Options& options, std::string& watch_code) {
    if (!options.online && !options.broadcast) {
        return nullptr;
    }
    std::string why;
    Broadcast* b = start_broadcast(online_config(options), watch_code, why);
    if (!b) {
        say_line("nikt nie obejrzy meczu przez pośrednika: " + why);
        return nullptr;
    }
    std::printf("Kod dla widzów: %s\n", watch_code.c_str());
    std::fflush(stdout);
    return b;
}

// The link of a network game, before any window: a host's port, or its
// code on the broker; a joining game connected to its host and greeted.
// Null after one line that says why.
static NetLink* open_network(const Options& options, int port, OnlineHost*& online,
                             std::string& code) {
    std::string why;
    if (options.online) {
        NetLink* link = nullptr;
        online = start_online_host(online_config(options), link, code, why);
        if (!online) {
            say_line(why);
            return nullptr;
        }
        std::printf("Kod meczu: %s\n", code.c_str());
        std::fflush(stdout);
        return link;
    }
    if (!options.join_code.empty()) {
        NetLink* link = join_online(online_config(options), options.join_code, why);
        if (!link) {
            say_line(why);
            return nullptr;
        }
        return greet_connected_host(link, "gospodarz z kodem");
    }
    return open_network_before_window(options.host, options.join, port);
}

// The computers' seed when none is given: a demo need not repeat itself.

int main(int argc, char** argv) {
    Options options;
    const int status = parse_options(argc, argv, options);
    if (status >= 0) {
        return status;
    }
    if (options.list_controllers) {
        return list_controllers(options);
    }
    if (options.list_games) {
        return list_home_games();
    }
    from_start_dir(options.record_path);
    from_start_dir(options.replay_path);
    Replay replay;
    if (!options.replay_path.empty()) {
        const int replay_status = read_and_check_replay(options, replay);
        if (replay_status >= 0) {
            return replay_status;
        }
    }
    // A network game finds its port, or its host, before any window opens.
    NetLink* link = nullptr;
    const int port = options.port ? options.port : NET_DEFAULT_PORT;
    OnlineHost* online = nullptr;
    std::string code;
    CodeWatch* by_code = nullptr;
    Broadcast* broadcast = nullptr;
    std::string watch_code;
    if (!options.watch.empty()) {
        link = open_watch_before_window(options.watch, port);
        if (!link) {
            return EXIT_NETWORK;
        }
    }
    if (!options.watch_code.empty()) {
        std::string why;
        by_code = open_code_watch(online_config(options), options.watch_code, why);
        if (!by_code) {
            say_line(why);
            return EXIT_NETWORK;
        }
    }
    if (network_game(options)) {
        link = open_network(options, port, online, code);
        if (!link) {
            return EXIT_NETWORK;
        }
        if (options.host) {
            broadcast = open_broadcast(options, watch_code);
        }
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
    // The front end's window is the one its settings ask for.
    FrontEndStart front;
    if (options.menu) {
        prepare_front_end(options, front);
    }
    const WindowSize size =
        options.menu ? front.window
                     : window_size_for(options.scale, options.scale_auto, options.fullscreen);
    if (!open_game_window(size, options.menu ? front.fullscreen : options.fullscreen)) {
        quit_with_message("Nie mogę otworzyć okna gry 640x480 !");
    }
    // A machine without a sound device gets the silent driver: samples still
    // load and playing them does nothing.
    prepare_sound();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
    say_if_silent();
    set_volume(FULL_VOLUME, FULL_VOLUME);
    install_timer();
    wake_the_loop_on_ticks(options.save_power || options.menu);
    start_clock();

    GameAssets assets{};
    load_assets(assets);
    MatchState state{};
    init_match(state);
    play_music_cue(assets);
    watch_window_focus();

    if (!options.watch.empty() || by_code) {
        const std::string end =
            watch_network_game(link, by_code, state, assets, watch_record_path(options));
        if (!end.empty()) {
            quit_with_message(end.c_str());
        }
        shut_down(assets);
        if (const int sig = ending_signal()) {
            end_by_signal(sig);
        }
        return 0;
    }
    if (options.menu) {
        run_front_end(assets, options, front);
        shut_down(assets);
        if (const int sig = ending_signal()) {
            end_by_signal(sig);
        }
        return 0;
    }

    const uint64_t seed = options.seeded ? options.seed : seed_from_clock();
    ComputerPlayer left, right;
    ReplayCursor cursor;
    Recorder recorder;
    LoopSetup setup;
    if (!options.replay_path.empty()) {
        start_cursor(cursor, replay);
        setup.replay = &cursor;
        setup.replay_speed = options.replay_speed;
    }
    // Auto against the person at this keyboard starts from what it learnt
    // of them before and keeps what it learns; not in a demo, where nobody
    // plays, nor in a network game, where the person is someone else's.
    const bool learning = options.level == Level::automatic &&
                          options.computer_left != options.computer_right && !link;
    const int person_side = options.computer_left ? 2 : 1;
    AutoMemory learnt{};
    if (learning && !options.auto_new) {
        learnt = load_auto_memories().by_person_side[person_side - 1];
    }
    if (options.computer_left) {
        init_computer(left, 1, options.level, seed, learnt);
        setup.p1 = &left;
    }
    if (options.computer_right) {
        init_computer(right, 2, options.level, seed + 1, learnt);
        setup.p2 = &right;
    }
    if (learning) {
        setup.learns = options.computer_left ? &left : &right;
        setup.person_side = person_side;
    }
    if (options.computer_left && options.computer_right) {
        let_computer_tire(left);
        let_computer_tire(right);
    }
    if (start_recording_if_asked(options, assets, seed, setup, recorder)) {
        setup.recorder = &recorder;
    }
    setup.save_power = options.save_power;
    setup.follow_window_size = options.fullscreen;
    // Controllers play the sides people play; a recording plays itself.
    if (options.replay_path.empty() && !(options.computer_left && options.computer_right)) {
        setup.controllers = true;
    }
    if (link) {
        NetSetup net;
        net.hosting = options.host;
        net.input_delay = options.input_delay >= 0 ? options.input_delay : NET_DEFAULT_INPUT_DELAY;
        net.computer = options.host ? setup.p1 : setup.p2;
        net.recorder = setup.recorder;
        net.controllers = !net.computer;
        if (online) {
            put_on_clipboard(code);
            wait_online(net, online, code, link);
            // Nothing the host published outlives its match.
            when_link_ends([online] { stop_online_host(online); });
        }
        if (broadcast) {
            net.broadcast = broadcast;
            net.watch_code = watch_code;
            when_link_ends([broadcast] { stop_broadcast(broadcast); });
        }
        run_network_game(link, port, state, assets, net);
    } else {
        run_main_loop(state, assets, setup);
    }
    if (setup.recorder) {
        finish_recording(recorder, state, 0);
    }
    shut_down(assets);
    if (const int sig = ending_signal()) {
        end_by_signal(sig);
    }
    return 0;
}
END_OF_MAIN()
