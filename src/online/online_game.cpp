// Meeting by a code. The host keeps one retained offer on its topic (where
// it can be reached, whether the code is taken), renewed while it waits so
// that it stays fresh; a joining game reads it, says where it can be
// reached, and once the host accepts it, both send to every address of the
// other at once until ENet connects. Everything on the broker is sealed.
#include "online_game.h"

#include "broker_list.h"
#include "match_code.h"
#include "match_path.h"
#include "net_game.h"
#include "net_message.h"
#include "online_message.h"
#include "quit.h"
#include "stun_query.h"
#include "translation.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sodium.h>

using Clock = std::chrono::steady_clock;

static const int STUN_TIMEOUT_MS = 3000;
static const int OFFER_WAIT_MS = 10000;  // for a host with the code
static const int ACCEPT_WAIT_MS = 5000;  // for its answer
static const int OFFER_RENEW_MS = 20000; // well inside FRESH_MS
static const int JOIN_AGAIN_MS = 1000;

static const char* const NO_PATH =
    tr("Nie udało się otworzyć bezpośredniej drogi do drugiego gracza przez 15 s (routery obu "
       "stron dają każdemu adresowi inny port); pomoże przekierowany port UDP u gospodarza i "
       "--host / --join ADRES, albo --relay auto: mecz przez pośrednika MQTT.");
static const char* const NO_PATH_AT_ALL =
    tr("Nie udało się połączyć z drugim graczem przez 15 s ani bezpośrednio, ani przez pośrednika "
       "MQTT.");

// The links of matches by a code and their paths, for show_path.
static std::vector<std::pair<const NetLink*, std::weak_ptr<MatchPath>>> paths;

static bool passed(Clock::time_point since, int ms) {
    return Clock::now() - since > std::chrono::milliseconds(ms);
}

struct Topics {
    std::string host, join;
};

static Topics topics_of(const CodeKeys& keys) {
    const std::string base = "paddleball/1/" + keys.topic;
    return {base + "/h", base + "/j"};
}

static uint64_t draw_id() {
    uint64_t id = 0;
    randombytes_buf(&id, sizeof id);
    return id;
}

// Where this side can be reached: its public address as STUN saw it, and
// each of its own on the link's port (the one that wins on one network);
// then its IPv6 addresses beyond its links, on the IPv6 socket's port,
// which need no STUN: IPv6 has no NAT in the way, only firewalls that open
// to a place once a datagram has gone out to it.
static std::vector<Candidate> own_candidates(NetLink* link, const LinkAddress& seen) {
    std::vector<Candidate> out;
    const uint16_t port = static_cast<uint16_t>(link_port(link));
    if (seen.ip != 0) {
        out.push_back(Candidate{seen.ip, seen.port});
        // And the same address with the link's own port, as a router that
        // keeps ports gives it to every destination: a router that gave
        // another port to STUN (one that changes its way, or a strict one
        // made friendly) may keep this one for the other.
        if (seen.port != port) {
            out.push_back(Candidate{seen.ip, port});
        }
    }
    for (const std::string& text : machine_addresses()) {
        in_addr a{};
        if (inet_pton(AF_INET, text.c_str(), &a) == 1 && out.size() < MAX_CANDIDATES) {
            const Candidate c{ntohl(a.s_addr), port};
            if (std::find(out.begin(), out.end(), c) == out.end()) {
                out.push_back(c);
            }
        }
    }
    if (link_ipv6_port(link) != 0) {
        for (const LinkAddress& a : machine_ipv6_places(link_ipv6_port(link))) {
            if (out.size() < MAX_CANDIDATES + MAX_IPV6_CANDIDATES) {
                out.push_back(a);
            }
        }
    }
    return out;
}

// What a side of before (protocol 1) is told: the IPv4 places alone.
static std::vector<Candidate> for_protocol(const std::vector<Candidate>& cs, uint16_t protocol) {
    std::vector<Candidate> out;
    for (const Candidate& c : cs) {
        if (!c.v6 || protocol >= 2) {
            out.push_back(c);
        }
    }
    return out;
}

static bool any_ipv6(const std::vector<Candidate>& cs) {
    return std::any_of(cs.begin(), cs.end(), [](const Candidate& c) { return c.v6; });
}

static OnlineMessage message(OnlineKind kind, uint64_t me) {
    OnlineMessage m;
    m.kind = kind;
    m.time_ms = wall_ms();
    m.sender = me;
    m.protocol = MEETING_PROTOCOL;
    return m;
}

// What both sides need before the broker: the servers' lists, the code's
// keys, the broker of the meeting, the link and its public address.
struct Start {
    CodeKeys keys;
    std::vector<ServerPlace> brokers;
    size_t broker = 0; // its place in the list
    std::vector<ServerPlace> stun;
    LinkAddress seen; // the public address STUN saw; none when it did not answer
    std::shared_ptr<MatchPath> path;
};

OnlineConfig online_config(const std::string& broker, const std::string& stun, RelayChoice relay) {
    OnlineConfig config;
    config.relay = relay;
    if (!broker.empty()) {
        config.broker = broker;
    }
    if (!stun.empty()) {
        config.stun = stun;
    }
    return config;
}

bool derive_keys(const std::string& code, CodeKeys& keys, std::string& why) {
    if (!derive_code_keys(code, keys)) {
        why = tr("nie mogę wyprowadzić kluczy z kodu (libsodium, 64 MB pamięci)");
        return false;
    }
    return true;
}

static bool read_servers(const OnlineConfig& config, Start& s, std::string& why) {
    if (!read_brokers(config, s.brokers, why)) {
        return false;
    }
    return read_server_list(config.stun, STUN_PORT, s.stun,
                            tr("--stun to HOST[:PORT] albo kilka po przecinku, nie %s"), why);
}

// The link of the meeting, with its path through s.broker should it need
// the relay, and its public address.
static bool open_meeting_link(const OnlineConfig& config, bool hosting, NetLink*& link, Start& s,
                              std::string& why) {
    const ServerPlace& broker = s.brokers[s.broker];
    s.path = new_match_path(s.keys, hosting, config.relay, broker.host, broker.port);
    link = open_unjoined(hosting, 0, path_sorter(s.path), why);
    if (!link) {
        return false;
    }
    attach_path(s.path, link);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [](const auto& e) { return e.second.expired(); }),
                paths.end());
    paths.emplace_back(link, s.path);
    // IPv6 needs no STUN; a machine with no IPv4 beyond loopback has no
    // IPv4 address for it to tell, and does not wait on it.
    const bool has_ipv6 = link_ipv6_port(link) != 0 && !machine_ipv6_places(0).empty();
    if ((has_ipv6 && machine_addresses().empty()) || config.relay == RelayChoice::always) {
        s.seen = LinkAddress{}; // always relayed: no STUN server is asked either
        return true;
    }
    if (!ask_stun(link, s.stun, STUN_TIMEOUT_MS, s.seen, why)) {
        if (config.relay == RelayChoice::never && !has_ipv6) {
            close_link(link, EndReason::left, 0);
            link = nullptr;
            return false;
        }
        // No answer: UDP may not get out at all. The broker carries the
        // match; the direct way is still tried, from here.
        s.seen = LinkAddress{};
        why.clear();
    }
    return true;
}

// Where the other may connect from, through the relay too: this side's
// shim hands its datagrams to ENet from loopback.
static std::vector<LinkAddress> joiner_places(const std::vector<Candidate>& theirs,
                                              const MatchPath& path) {
    std::vector<LinkAddress> out = theirs;
    const LinkAddress shim = path_relay_address(path);
    if (shim.ip != 0) {
        out.push_back(LinkAddress{INADDR_LOOPBACK, shim.port});
    }
    return out;
}

struct OnlineHost {
    CodeKeys keys;
    std::string broker_name;
    size_t broker_place = 0;
    std::shared_ptr<MatchPath> path;
    bool stun_answered = true;
    Topics topics;
    BrokerLink* broker = nullptr;
    uint64_t me = draw_id();
    SeenNonces seen;
    std::vector<Candidate> mine;
    bool accepted = false, playing = false;
    // A code agreed beforehand (with a stranger): the other is expected,
    // and a wait for it that passes PATH_TIMEOUT_MS has failed.
    bool agreed = false;
    Clock::time_point started = Clock::now();
    uint64_t joiner = 0;
    uint16_t joiner_protocol = 1;
    std::vector<Candidate> theirs;
    Clock::time_point accepted_at{}, last_offer{};
};

static void publish_offer(OnlineHost* h) {
    OnlineMessage m = message(OnlineKind::offer, h->me);
    m.playing = h->playing || h->accepted;
    // Retained, for any game to read: as a game of before reads it.
    m.candidates = for_protocol(h->mine, 1);
    broker_publish(h->broker, h->topics.host, seal_online(h->keys, m), true);
    h->last_offer = Clock::now();
}

OnlineHost* start_online_host(const OnlineConfig& config, NetLink*& link, std::string& code,
                              std::string& why) {
    code = config.code.empty() ? new_match_code() : config.code;
    if (code.empty()) {
        why = tr("nie mogę uruchomić biblioteki libsodium");
        return nullptr;
    }
    Start s;
    if (!read_servers(config, s, why) || !derive_keys(code, s.keys, why)) {
        return nullptr;
    }
    // The broker first: the code names the one that answered, and the
    // relay goes through it too.
    const Topics topics = topics_of(s.keys);
    BrokerLink* broker = open_first_broker(s.brokers, config.broker_from, topics.host,
                                           BROKER_MAX_PAYLOAD, s.broker, why);
    if (!broker || !broker_subscribe(broker, topics.join) ||
        !open_meeting_link(config, true, link, s, why)) {
        if (broker && why.empty()) {
            why = tr("nie mogę czytać z pośrednika MQTT");
        }
        close_broker(broker, "");
        return nullptr;
    }
    code = code_on_broker(code, s.broker);
    OnlineHost* h = new OnlineHost;
    h->keys = s.keys;
    h->broker_name = server_name(s.brokers[s.broker]);
    h->broker_place = s.broker;
    h->path = s.path;
    h->stun_answered = s.seen.ip != 0;
    h->topics = topics;
    // Through the broker all the way: no address of this side goes out.
    h->mine = config.relay == RelayChoice::always ? std::vector<Candidate>{}
                                                  : own_candidates(link, s.seen);
    h->broker = broker;
    h->agreed = !config.code.empty();
    publish_offer(h);
    return h;
}

bool online_host_accepted(const OnlineHost* h) {
    return h && h->accepted;
}

std::string online_host_broker(const OnlineHost* h) {
    return h ? h->broker_name : std::string();
}

size_t online_host_broker_place(const OnlineHost* h) {
    return h ? h->broker_place : 0;
}

bool online_host_step(OnlineHost* h, NetLink* link, std::string& why) {
    std::vector<uint8_t> payload;
    while (broker_take(h->broker, payload)) {
        OnlineMessage m;
        if (open_online(h->keys, payload.data(), payload.size(), wall_ms(), h->seen, m) !=
                OpenResult::ok ||
            m.kind != OnlineKind::join || m.sender == h->me) {
            continue; // another match's, garbage, replayed, or our own
        }
        if (h->accepted && m.sender != h->joiner) {
            OnlineMessage no = message(OnlineKind::refuse, h->me);
            no.to = m.sender;
            broker_publish(h->broker, h->topics.host, seal_online(h->keys, no), false);
            continue;
        }
        if (!h->accepted) {
            h->accepted = true;
            h->joiner = m.sender;
            h->joiner_protocol = m.protocol;
            h->theirs = m.candidates;
            h->accepted_at = Clock::now();
            path_meets(*h->path, h->me, h->joiner, h->theirs);
            // Ready to be reached through the broker at once, should no
            // direct path open (the joining side turns to it after a short
            // try, or at once); said, and gone without, should it fail.
            std::string no_relay;
            if (path_choice(*h->path) != RelayChoice::never &&
                !path_open_relay(*h->path, no_relay)) {
                if (path_choice(*h->path) == RelayChoice::always) {
                    why = no_relay;
                    return false;
                }
                say_line(fill(tr("mecz nie pójdzie przez pośrednika, gdyby trzeba: %s"),
                              no_relay.c_str()));
            }
            expect_joiner(link, h->keys.token, joiner_places(h->theirs, *h->path));
            publish_offer(h); // the code is taken
        }
        // Accepted (again, should the first answer have been missed).
        OnlineMessage yes = message(OnlineKind::accept, h->me);
        yes.to = h->joiner;
        yes.candidates = for_protocol(h->mine, h->joiner_protocol);
        broker_publish(h->broker, h->topics.host, seal_online(h->keys, yes), false);
    }
    if (h->agreed && !h->accepted && passed(h->started, PATH_TIMEOUT_MS)) {
        // TRANSLATORS: a match agreed with a stranger, who never came to
        // the meeting by its code.
        why = tr("przeciwnik nie przyszedł na umówiony mecz");
        return false;
    }
    if (!h->playing && !h->accepted && passed(h->last_offer, OFFER_RENEW_MS)) {
        publish_offer(h);
    }
    if (h->accepted && !link_connected(link)) {
        if (passed(h->accepted_at, PATH_TIMEOUT_MS)) {
            why = path_choice(*h->path) == RelayChoice::never ? NO_PATH : NO_PATH_AT_ALL;
            return false;
        }
        if (path_choice(*h->path) != RelayChoice::always) {
            path_probe(*h->path);
        }
    }
    if (!h->playing && !broker_connected(h->broker) && !link_connected(link)) {
        why = tr("połączenie z pośrednikiem MQTT zerwane: drugi gracz nie znajdzie tej gry");
        return false;
    }
    return true;
}

// The host's waiting window: the code, large, what the other player
// types, how it goes.
static ScreenPicture online_wait_screen(const OnlineHost* h, const std::string& code, bool copied) {
    ScreenPicture s;
    s.title = tr("Mecz przez internet");
    s.codes = {{tr("Kod meczu"), code, copied ? tr("skopiowano do schowka") : ""}};
    s.lines = {fill(tr("Drugi gracz wpisuje: paddleball --join-code %s"), code.c_str()),
               copied ? tr("(albo w menu: Przez sieć, Dołącz kodem; kod jest też w schowku)")
                      : tr("(albo w menu: Przez sieć, Dołącz kodem)"),
               fill(tr("Pośrednik MQTT: %s"), h->broker_name.c_str()),
               h->accepted ? tr("Drugi gracz się zgłosił: otwieram drogę do niego...")
                           : tr("Czekam, aż drugi gracz wpisze kod...")};
    s.keys = tr(KEYS_WAITING);
    return s;
}

void wait_online(NetSetup& net, OnlineHost* host, const std::string& code, NetLink* link,
                 bool copied) {
    show_path(net, link);
    net.online_wait = [host, code, link, copied](ScreenPicture& shown, std::string& failure) {
        shown = online_wait_screen(host, code, copied);
        return online_host_step(host, link, failure);
    };
    net.match_started = [host] { online_host_playing(host); };
}

void online_host_playing(OnlineHost* h) {
    if (h && !h->playing) {
        h->playing = true;
        publish_offer(h);
    }
}

void stop_online_host(OnlineHost* h) {
    if (!h) {
        return;
    }
    close_broker(h->broker, h->topics.host);
    delete h;
}

NetLink* join_online(const OnlineConfig& config, const std::string& typed, std::string& why) {
    std::string code;
    Start s;
    if (!read_match_code(typed, code, s.broker)) {
        // TRANSLATORS: what the player typed; a code is ten letters and
        // digits in three groups.
        why = fill(tr("to nie jest kod meczu: %s (10 znaków, np. K7QM-2XRP-H4)"), typed.c_str());
        return nullptr;
    }
    if (!read_servers(config, s, why)) {
        return nullptr;
    }
    if (!code_broker_known(s.brokers, s.broker, why)) {
        return nullptr;
    }
    NetLink* link = nullptr;
    if (!derive_keys(code, s.keys, why) || !open_meeting_link(config, false, link, s, why)) {
        return nullptr;
    }
    code = code_on_broker(code, s.broker);
    const Topics topics = topics_of(s.keys);
    BrokerLink* broker = open_code_broker(s.brokers[s.broker], BROKER_MAX_PAYLOAD, why);
    auto fail = [&](const std::string& line) -> NetLink* {
        why = line;
        close_broker(broker, "");
        close_link(link, EndReason::left, 0);
        return nullptr;
    };
    if (!broker || !broker_subscribe(broker, topics.host)) {
        return fail(why.empty() ? tr("nie mogę czytać z pośrednika MQTT") : why);
    }
    const uint64_t me = draw_id();
    SeenNonces seen;
    std::vector<Candidate> host_at;
    uint16_t host_protocol = 1;
    const std::vector<Candidate> mine = config.relay == RelayChoice::always
                                            ? std::vector<Candidate>{}
                                            : own_candidates(link, s.seen);
    const Clock::time_point started = Clock::now();
    Clock::time_point joined{}, last_join{}, accepted{};
    bool offered = false, is_accepted = false, relaying = false;
    const RelayChoice choice = config.relay;
    // No STUN answer: UDP may not get out at all; the broker at once,
    // unless both sides have IPv6, which needs no STUN (set on the answer).
    int relay_after_ms = s.seen.ip == 0 ? 0 : RELAY_AFTER_MS;
    for (;;) {
        std::vector<uint8_t> payload;
        while (broker_take(broker, payload)) {
            OnlineMessage m;
            if (open_online(s.keys, payload.data(), payload.size(), wall_ms(), seen, m) !=
                    OpenResult::ok ||
                m.sender == me) {
                continue;
            }
            if (m.kind == OnlineKind::offer && !offered) {
                if (m.playing) {
                    return fail(tr("Ten kod ma już swój mecz: poproś o nowy kod."));
                }
                offered = true;
                host_at = m.candidates;
                host_protocol = m.protocol;
            } else if (m.kind == OnlineKind::refuse && m.to == me) {
                return fail(tr("Ten kod ma już swój mecz: poproś o nowy kod."));
            } else if (m.kind == OnlineKind::accept && m.to == me && !is_accepted) {
                is_accepted = true;
                accepted = Clock::now();
                host_at = m.candidates;
                if (any_ipv6(host_at) && any_ipv6(mine)) {
                    relay_after_ms = RELAY_AFTER_MS;
                }
                path_meets(*s.path, me, m.sender, host_at);
                if (choice != RelayChoice::always) {
                    connect_to_any(link, host_at, s.keys.token);
                }
            }
        }
        if (!offered && passed(started, OFFER_WAIT_MS)) {
            return fail(fill(tr("Nikt nie czeka z tym kodem (%s)."), code.c_str()));
        }
        if (offered && !is_accepted) {
            if (joined != Clock::time_point{} && passed(joined, ACCEPT_WAIT_MS)) {
                return fail(tr("Gospodarz z tym kodem nie odpowiada."));
            }
            if (joined == Clock::time_point{} || passed(last_join, JOIN_AGAIN_MS)) {
                OnlineMessage j = message(OnlineKind::join, me);
                j.candidates = for_protocol(mine, host_protocol);
                broker_publish(broker, topics.join, seal_online(s.keys, j), false);
                last_join = Clock::now();
                if (joined == Clock::time_point{}) {
                    joined = last_join;
                }
            }
        }
        if (is_accepted) {
            if (passed(accepted, PATH_TIMEOUT_MS)) {
                return fail(choice == RelayChoice::never ? NO_PATH : NO_PATH_AT_ALL);
            }
            if (choice != RelayChoice::always) {
                path_probe(*s.path);
            }
            // No direct path after a short try (or none wanted): ENet
            // connects to the host through the broker, beside the tries
            // still going directly; whichever answers first is the path.
            if (!relaying && choice != RelayChoice::never &&
                (choice == RelayChoice::always || passed(accepted, relay_after_ms))) {
                relaying = true;
                std::string no_relay;
                if (path_open_relay(*s.path, no_relay)) {
                    connect_to_any(link, {path_relay_address(*s.path)}, s.keys.token);
                } else if (choice == RelayChoice::always) {
                    return fail(no_relay);
                } else {
                    say_line(fill(tr("mecz nie pójdzie przez pośrednika: %s"), no_relay.c_str()));
                }
            }
        }
        if (config.waiting) {
            config.waiting();
        }
        LinkNews news;
        if (next_news(link, news, 10) && news.kind == LinkNewsKind::connected) {
            close_broker(broker, "");
            return link;
        }
    }
}

void show_path(NetSetup& net, NetLink* link) {
    std::shared_ptr<MatchPath> path;
    for (const auto& [l, p] : paths) {
        if (l == link) {
            path = p.lock();
        }
    }
    if (!path) {
        return;
    }
    // Weak: the path lives as long as its link, and the match may outlive
    // neither.
    const std::weak_ptr<MatchPath> weak = path;
    net.path_text = [weak](int round_trip_ms) {
        const std::shared_ptr<MatchPath> p = weak.lock();
        return p ? path_corner_text(*p, round_trip_ms) : std::string();
    };
    net.path_moves = [weak] {
        const std::shared_ptr<MatchPath> p = weak.lock();
        return p ? path_take_moves(*p) : std::vector<std::string>();
    };
    net.lost_text = [weak] {
        const std::shared_ptr<MatchPath> p = weak.lock();
        if (!p || !path_relayed(*p) || path_broker_up(*p)) {
            return std::string();
        }
        return fill(tr("Połączenie z pośrednikiem MQTT %s, przez którego szedł mecz, zostało "
                       "zerwane."),
                    path_broker_name(*p).c_str());
    };
    net.relay_figures = [weak] {
        const std::shared_ptr<MatchPath> p = weak.lock();
        if (!p) {
            return std::vector<std::string>();
        }
        return std::vector<std::string>{
            "relay_bytes_sent " + std::to_string(path_relayed_bytes(*p)),
            "relay_messages_sent " + std::to_string(path_relayed_messages(*p)),
            "relay_queue_dropped " + std::to_string(path_relay_queue_dropped(*p)),
            "relay_queue_refused " + std::to_string(path_relay_queue_refused(*p)),
            "relay_fresh_connections " + std::to_string(path_relay_fresh_connections(*p)),
            "their_places " + std::to_string(path_their_places(*p))};
    };
}
