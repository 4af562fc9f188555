// Watching from the command line: see watch_way.h.
#include "watch_way.h"

#include "broker_list.h"
#include "code_watch.h"
#include "data_folder.h"
#include "net_game.h"
#include "online_game.h"
#include "quit.h"
#include "translation.h"
#include "watch_game.h"

#include <memory>
#include <string>

// Filled by before_window and read by play. One pointer at most is set, and watch_network_game
// closes whichever it is.
struct WatchStart {
    NetLink* link = nullptr;
    CodeWatch* by_code = nullptr;
};

// A watcher's --record: the file named, or one in the data folder.
static std::string watch_record_path(const Options& options) {
    if (!options.record) {
        return "";
    }
    // `why` is filled only when a new path is asked for. An empty path returned from here turns
    // recording off, and the match is watched all the same.
    std::string why;
    const std::string path =
        options.record_path.empty() ? new_replay_path(why) : options.record_path;
    if (path.empty()) {
        say_line(fill(tr("nie mogę nagrywać (%s); oglądam bez nagrywania."), why.c_str()));
    }
    return path;
}

// Both callbacks run after this function has returned, so each holds its own copy of the options
// and a share of the same WatchStart.
WayToPlay watching(const Options& options) {
    const std::shared_ptr<WatchStart> start = std::make_shared<WatchStart>();
    WayToPlay way;
    way.before_window = [options, start](StartRequest&) {
        // A host given by address wins over a watch code when both are there. The callback returns
        // -1 when the watch is open, and an exit code otherwise.
        if (!options.watch.empty()) {
            const int port = options.port ? options.port : NET_DEFAULT_PORT;
            start->link = open_watch_before_window(options.watch, port);
            return start->link ? -1 : EXIT_NETWORK;
        }
        std::string why;
        const OnlineConfig config = online_config(options.broker, options.stun);
        // Asked ahead of open_code_watch, whose failures all end as EXIT_NETWORK, so that this one
        // gets an exit code of its own.
        if (code_broker_unknown(config, options.watch_code, why)) {
            say_line(why);
            return EXIT_BAD_CODE;
        }
        start->by_code = open_code_watch(config, options.watch_code, why);
        if (!start->by_code) {
            say_line(why);
            return EXIT_NETWORK;
        }
        return -1;
    };
    way.play = [options, start](MatchState& state, GameAssets& assets) {
        const std::string end = watch_network_game(start->link, start->by_code, state, assets,
                                                   watch_record_path(options));
        // An empty line means the player left by choice, so there is nothing to tell.
        if (!end.empty()) {
            quit_with_message(end.c_str());
        }
    };
    return way;
}
