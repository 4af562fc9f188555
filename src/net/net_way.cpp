// The network game from the command line: see net_way.h.
#include "net_way.h"

#include "broadcast.h"
#include "broker_list.h"
#include "clipboard.h"
#include "ending_signals.h"
#include "home_games.h"
#include "match_setup.h"
#include "net_game.h"
#include "online_game.h"
#include "quit.h"
#include "translation.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the opening before the window hands the match after the start.
struct NetStart {
    NetLink* link = nullptr;
    int port = NET_DEFAULT_PORT;
    OnlineHost* online = nullptr;
    std::string code;
    Broadcast* broadcast = nullptr;
    std::string watch_code;
};

static OnlineConfig online_config_of(const Options& options) {
    OnlineConfig config = online_config(options.broker, options.stun, options.relay);
    config.code = options.agreed_code;
    config.broker_from = options.agreed_broker;
    return config;
}

// A host's watchers by a code, with --online or --broadcast: their code
// printed beside the match's; null when the host takes none, or (after
// saying why) when the broker cannot be had.
static Broadcast* open_broadcast(const Options& options, const OnlineHost* online,
                                 std::string& watch_code) {
    if (!options.online && !options.broadcast) {
        return nullptr;
    }
    std::string why;
    OnlineConfig config = online_config_of(options);
    config.broker_from = online_host_broker_place(online);
    Broadcast* b = start_broadcast(config, watch_code, why);
    if (!b) {
        say_line(fill(tr("nikt nie obejrzy meczu przez pośrednika: %s"), why.c_str()));
        return nullptr;
    }
    std::printf(tr("Kod dla widzów: %s\n"), watch_code.c_str());
    std::fflush(stdout);
    return b;
}

static const int AGREED_LOOK_MS = 20;

// A code agreed with a stranger: the host waits, before its window, for
// the other to come with it, so that a meeting that never begins sends
// the search back to the pool rather than the window to a box. False
// after saying why, the host stopped.
static bool await_agreed_joiner(NetStart& net, NetLink* link) {
    std::string why;
    while (!online_host_accepted(net.online)) {
        if (!online_host_step(net.online, link, why) || ending_signal() != 0) {
            if (!why.empty()) {
                say_line(why);
            }
            stop_online_host(net.online);
            net.online = nullptr;
            close_link(link, EndReason::left, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(AGREED_LOOK_MS));
    }
    return true;
}

// The link of a network game, before any window: a host's port, or its
// code on the broker; a joining game connected to its host and greeted.
// Null after one line that says why.
static NetLink* open_network(const Options& options, NetStart& net) {
    std::string why;
    if (options.online) {
        NetLink* link = nullptr;
        net.online = start_online_host(online_config_of(options), link, net.code, why);
        if (!net.online) {
            say_line(why);
            return nullptr;
        }
        std::printf(tr("Pośrednik MQTT: %s\n"), online_host_broker(net.online).c_str());
        std::printf(tr("Kod meczu: %s\n"), net.code.c_str());
        std::fflush(stdout);
        if (!options.agreed_code.empty() && !await_agreed_joiner(net, link)) {
            return nullptr;
        }
        return link;
    }
    if (!options.join_code.empty()) {
        NetLink* link = join_online(online_config_of(options), options.join_code, why);
        if (!link) {
            say_line(why);
            return nullptr;
        }
        return greet_connected_host(link, tr("gospodarz z kodem"), nullptr, options.rules);
    }
    return open_network_before_window(options.host, options.join, net.port, nullptr, options.rules);
}

static void play_network_match(const Options& options, NetStart& start, MatchState& state,
                               GameAssets& assets) {
    MatchSetUp set_up;
    set_up_match(options, assets, set_up);
    NetSetup net;
    net.hosting = options.host;
    net.rules = options.rules;
    net.input_delay = options.input_delay >= 0 ? options.input_delay : NET_DEFAULT_INPUT_DELAY;
    net.computer = options.host ? set_up.loop.p1 : set_up.loop.p2;
    net.recorder = set_up.loop.recorder;
    net.controllers = !net.computer;
    net.rated = options.rated;
    show_path(net, start.link); // a match by a code: how it travels
    if (OnlineHost* online = start.online) {
        const bool copied = put_on_clipboard(start.code);
        wait_online(net, online, start.code, start.link, copied);
        // Nothing the host published outlives its match.
        when_link_ends([online] { stop_online_host(online); });
    }
    if (Broadcast* broadcast = start.broadcast) {
        net.broadcast = broadcast;
        net.watch_code = start.watch_code;
        when_link_ends([broadcast] { stop_broadcast(broadcast); });
    }
    run_network_game(start.link, start.port, state, assets, net);
    finish_match_recording(set_up, state);
}

WayToPlay network_match(const Options& options) {
    const std::shared_ptr<NetStart> start = std::make_shared<NetStart>();
    WayToPlay way;
    // A network game finds its port, or its host, before any window opens.
    way.before_window = [options, start](StartRequest&) {
        start->port = options.port ? options.port : NET_DEFAULT_PORT;
        std::string why;
        if (!options.join_code.empty() &&
            code_broker_unknown(online_config_of(options), options.join_code, why)) {
            say_line(why);
            return EXIT_BAD_CODE;
        }
        start->link = open_network(options, *start);
        if (!start->link) {
            return EXIT_NETWORK;
        }
        if (options.host) {
            start->broadcast = open_broadcast(options, start->online, start->watch_code);
        }
        return -1;
    };
    way.play = [options, start](MatchState& state, GameAssets& assets) {
        play_network_match(options, *start, state, assets);
    };
    return way;
}

WayToPlay home_games_listing() {
    return way_before_any_window([] {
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
            std::printf(tr("Nie widzę gier w sieci domowej.\n"));
        }
        for (const HomeGame& game : games) {
            std::printf("%s\n", home_game_line(game).c_str());
        }
        return 0;
    });
}
