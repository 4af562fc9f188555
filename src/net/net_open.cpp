// The network game's opening: the host's port taken and announced at
// home, the joining game connected and greeted with the rules compared,
// and every end of a link.
#include "net_phases.h"

#include "assets.h"
#include "home_games.h"
#include "host_port.h"
#include "quit.h"
#include "translation.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static const int HOME_LOOK_MS = 2000; // for a game's name on the home network
static const int MAX_WATCHERS = 8;    // fed directly by the host

// A host's announcement on the home network, for as long as its link is
// open: "waiting" until the match starts, "playing" from then on.
static HomeAnnouncer* announcer = nullptr;
// Filled by announce_home_game when hosting starts and shown by home_network_line while there is
// no announcer.
static std::string announce_why; // why there is none

void announce_match_begun() {
    set_announced_playing(announcer, true);
}

// The name is the daemon's to give, a moment after the start.
std::string home_network_line() {
    const std::string name = announced_name(announcer);
    return !name.empty() ? fill(tr("W sieci domowej: paddleball --join %s"), name.c_str())
           : announcer   ? tr("Ogłaszam grę w sieci domowej...")
                         : fill(tr("Gra niewidoczna w sieci domowej (%s)"), announce_why.c_str());
}

// Calls waiting for the next end_link, which empties the list.
static std::vector<std::function<void()>> link_end_calls;

void when_link_ends(const std::function<void()>& call) {
    link_end_calls.push_back(call);
}

// The announcement goes first and its pointer is cleared, so home_network_line can't ask a stopped
// announcer for its name. The registered calls come next, before close_link, while the link can
// still be used.
void end_link(NetLink* link, EndReason reason, int linger_ms) {
    stop_announcing(announcer);
    announcer = nullptr;
    std::vector<std::function<void()>> calls;
    // Swapped out before running, so each call is made once. A call that registers another adds it
    // to the emptied list, for a later end, and doesn't disturb this loop.
    calls.swap(link_end_calls);
    for (const std::function<void()>& call : calls) {
        call();
    }
    close_link(link, reason, linger_ms);
}

// A joining game's host: an address (IPv4, or IPv6 as "[2001:db8::7]:PORT"
// or bare) as it is; else a game of that name found on the home network
// (its address and port), else the name for the resolver. True when it was
// found at home.
static bool is_address(const std::string& host) {
    in6_addr ignored{};
    return inet_pton(AF_INET, host.c_str(), &ignored) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
}

static bool find_host(std::string& host, int& port) {
    read_bracketed_place(host, host, port);
    HomeGame game;
    if (is_address(host) || !find_home_game(host, HOME_LOOK_MS, game)) {
        return false;
    }
    host = game.address;
    port = game.port;
    return true;
}

NetHello my_hello(const RuleSizes& sizes, Rules rules) {
    // The protocol keeps its default, NET_PROTOCOL, and follows_host stays false; greet sets it
    // for a joiner.
    NetHello hello;
    hello.game_version = PADDLEBALL_VERSION;
    hello.sizes = sizes;
    hello.rules = rules;
    return hello;
}

const char* reason_text(EndReason reason) {
    switch (reason) {
    case EndReason::left:
    case EndReason::over:
        return tr(LEFT_TEXT);
    case EndReason::busy:
        return tr("Ta gra ma już drugiego gracza: mecz można oglądać, paddleball --watch ADRES.");
    case EndReason::behind:
    case EndReason::full:
    case EndReason::different:
        return tr("Druga gra ma inne reguły: mecz się nie zacznie.");
    case EndReason::mismatch:
        return tr("Druga gra widzi inny mecz niż ta: mecz przerwany.");
    case EndReason::lost:
        // Lost leaves the switch for the text below, which also serves a value not listed here, so
        // the result is never without a text.
        break;
    }
    return tr(LOST_TEXT);
}

// The joining side's greeting: its rules sent once connected (at once
// when it is already), the host's compared with them.
// What a game at a place said: "NAME: WHAT".
static std::string named_line(const std::string& name, const char* what) {
    // TRANSLATORS: a game's name or address, then what happened there.
    return fill(tr("%s: %s"), name.c_str(), what);
}

// Nobody answered at the place: the host's name or address, and the port
// where one was given.
static std::string no_game_line(const std::string& name, int port) {
    const int seconds = JOIN_TIMEOUT_MS / 1000;
    // TRANSLATORS: the host's name or address, the port, the seconds waited.
    return port ? fill(tr("nie znalazłem gry na %s, port %d (nikt nie odpowiedział przez "
                          "%d s)"),
                       name.c_str(), port, seconds)
                : fill(tr("nie znalazłem gry na %s (nikt nie odpowiedział przez %d s)"),
                       name.c_str(), seconds);
}

static NetLink* greet(NetLink* link, const std::string& name, int port,
                      const std::function<void(const std::string&)>& tell, bool connected,
                      Rules rules, Rules* follows) {
    RuleSizes sizes{};
    if (!installed_rule_sizes(sizes)) {
        end_link(link, EndReason::left, 0);
        tell(tr("nie mogę odczytać obrazków piłki i paletek, które trzeba porównać z drugą grą"));
        return nullptr;
    }
    NetHello mine = my_hello(sizes, rules);
    mine.follows_host = follows != nullptr;
    const Clock::time_point until =
        Clock::now() + std::chrono::milliseconds(JOIN_TIMEOUT_MS + 1500);
    if (connected) {
        send_message(link, encode_hello(mine), true);
    }
    LinkNews news;
    while (Clock::now() < until) {
        if (!next_news(link, news, WAIT_LOOK_MS)) {
            continue;
        }
        if (news.kind == LinkNewsKind::connected) {
            send_message(link, encode_hello(mine), true);
        } else if (news.kind == LinkNewsKind::ended) {
            if (news.reason == EndReason::lost) {
                break;
            }
            tell(named_line(name, reason_text(news.reason)));
            end_link(link, EndReason::left, 0);
            return nullptr;
        } else {
            NetHello theirs;
            if (!decode_hello(news.data.data(), news.data.size(), theirs)) {
                continue;
            }
            const std::string difference = hello_difference(mine, theirs);
            if (!difference.empty()) {
                tell(difference);
                end_link(link, EndReason::different, CLOSE_LINGER_MS);
                return nullptr;
            }
            if (follows) {
                *follows = theirs.rules;
            }
            return link;
        }
    }
    tell(no_game_line(name, port));
    end_link(link, EndReason::left, 0);
    return nullptr;
}

NetLink* open_watch_before_window(const std::string& host, int port, std::string* said) {
    const auto tell = [said](const std::string& line) -> NetLink* {
        say_line(line);
        if (said) {
            *said = line;
        }
        return nullptr;
    };
    std::string address = host, why;
    find_host(address, port);
    NetLink* link = open_join(address.c_str(), port, why, true);
    if (!link) {
        return tell(why);
    }
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(JOIN_TIMEOUT_MS);
    LinkNews news;
    while (Clock::now() < until) {
        if (!next_news(link, news, WAIT_LOOK_MS)) {
            continue;
        }
        if (news.kind == LinkNewsKind::connected) {
            return link;
        }
        if (news.kind == LinkNewsKind::ended && news.reason != EndReason::lost) {
            close_link(link, EndReason::left, 0);
            return tell(named_line(host, news.reason == EndReason::full
                                             ? tr("ten mecz ogląda już tylu, ilu gospodarz "
                                                  "przyjmuje")
                                             : reason_text(news.reason)));
        }
    }
    close_link(link, EndReason::left, 0);
    return tell(no_game_line(host, port));
}

NetLink* greet_connected_host(NetLink* link, const std::string& name, std::string* said,
                              Rules rules, Rules* follows) {
    // Port 0 keeps the port out of the message about nobody answering, and true makes greet send
    // at once.
    return greet(
        link, name, 0,
        [said](const std::string& line) {
            say_line(line);
            if (said) {
                *said = line;
            }
        },
        true, rules, follows);
}

NetLink* open_network_before_window(bool hosting, const std::string& host, int port,
                                    std::string* said, Rules rules, Rules* follows) {
    auto tell = [said](const std::string& line) {
        say_line(line);
        if (said) {
            *said = line;
        }
    };
    std::string why;
    if (hosting) {
        NetLink* link = open_host(port, why);
        if (!link) {
            tell(why);
            return nullptr;
        }
        stop_announcing(announcer);
        announcer = announce_home_game(port, announce_why);
        allow_watchers(link, MAX_WATCHERS);
        return link;
    }
    std::string address = host;
    const bool at_home = find_host(address, port);
    NetLink* link = open_join(address.c_str(), port, why);
    if (!link) {
        // A name that is no computer's may have been meant as a game's.
        if (!at_home && !is_address(address) &&
            why == fill(tr("nie znam komputera %s"), address.c_str())) {
            why = fill(tr("nie znam komputera %s ani gry o tej nazwie w sieci domowej "
                          "(paddleball --list-games)"),
                       address.c_str());
        }
        tell(why);
        return nullptr;
    }
    return greet(link, host, port, tell, false, rules, follows);
}
