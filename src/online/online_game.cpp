// Meeting by a code. The host keeps one retained offer on its topic (where
// it can be reached, whether the code is taken), renewed while it waits so
// that it stays fresh; a joining game reads it, says where it can be
// reached, and once the host accepts it, both send to every address of the
// other at once until ENet connects. Everything on the broker is sealed.
#include "online_game.h"

#include "broker_link.h"
#include "match_code.h"
#include "net_game.h"
#include "net_message.h"
#include "online_message.h"
#include "stun_query.h"

#include <arpa/inet.h>
#include <chrono>
#include <sodium.h>

using Clock = std::chrono::steady_clock;

static const int STUN_TIMEOUT_MS = 3000;
static const int OFFER_WAIT_MS = 10000;  // for a host with the code
static const int ACCEPT_WAIT_MS = 5000;  // for its answer
static const int OFFER_RENEW_MS = 20000; // well inside FRESH_MS
static const int JOIN_AGAIN_MS = 1000;
static const int PROBE_EVERY_MS = 100;

static const char* const NO_PATH =
    "Nie udało się otworzyć bezpośredniej drogi do drugiego gracza przez 15 s (routery obu "
    "stron dają każdemu adresowi inny port); pomoże przekierowany port UDP u gospodarza i "
    "--host / --join ADRES.";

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
// each of its own on the link's port (the one that wins on one network).
static std::vector<Candidate> own_candidates(NetLink* link, const LinkAddress& seen) {
    std::vector<Candidate> out = {Candidate{seen.ip, seen.port}};
    const uint16_t port = static_cast<uint16_t>(link_port(link));
    for (const std::string& text : machine_addresses()) {
        in_addr a{};
        if (inet_pton(AF_INET, text.c_str(), &a) == 1 && out.size() < MAX_CANDIDATES) {
            const Candidate c{ntohl(a.s_addr), port};
            if (!(c == out[0])) {
                out.push_back(c);
            }
        }
    }
    return out;
}

static std::vector<LinkAddress> link_addresses(const std::vector<Candidate>& cs) {
    std::vector<LinkAddress> out;
    for (const Candidate& c : cs) {
        out.push_back(LinkAddress{c.ip, c.port});
    }
    return out;
}

static OnlineMessage message(OnlineKind kind, uint64_t me) {
    OnlineMessage m;
    m.kind = kind;
    m.time_ms = wall_ms();
    m.sender = me;
    m.protocol = NET_PROTOCOL;
    return m;
}

// What both sides need before the broker: the code's keys, the broker's
// and the STUN server's places, the link and its public address.
struct Start {
    CodeKeys keys;
    std::string broker_host, stun_host;
    int broker_port = 0, stun_port = 0;
    LinkAddress seen;
};

OnlineConfig online_config(const std::string& broker, const std::string& stun) {
    OnlineConfig config;
    if (!broker.empty()) {
        config.broker = broker;
    }
    if (!stun.empty()) {
        config.stun = stun;
    }
    return config;
}

bool read_broker(const OnlineConfig& config, std::string& host, int& port, std::string& why) {
    if (!read_host_port(config.broker, MQTT_PORT, host, port)) {
        why = "--broker to HOST[:PORT], nie " + config.broker;
        return false;
    }
    return true;
}

bool derive_keys(const std::string& code, CodeKeys& keys, std::string& why) {
    if (!derive_code_keys(code, keys)) {
        why = "nie mogę wyprowadzić kluczy z kodu (libsodium, 64 MB pamięci)";
        return false;
    }
    return true;
}

static bool prepare(const OnlineConfig& config, const std::string& code, bool hosting,
                    NetLink*& link, Start& s, std::string& why) {
    if (!read_broker(config, s.broker_host, s.broker_port, why)) {
        return false;
    }
    if (!read_host_port(config.stun, STUN_PORT, s.stun_host, s.stun_port)) {
        why = "--stun to HOST[:PORT], nie " + config.stun;
        return false;
    }
    if (!derive_keys(code, s.keys, why)) {
        return false;
    }
    link = open_unjoined(hosting, 0, is_stun_datagram, why);
    if (!link) {
        return false;
    }
    if (!ask_stun(link, s.stun_host, s.stun_port, STUN_TIMEOUT_MS, s.seen, why)) {
        close_link(link, EndReason::left, 0);
        link = nullptr;
        return false;
    }
    return true;
}

struct OnlineHost {
    CodeKeys keys;
    Topics topics;
    BrokerLink* broker = nullptr;
    uint64_t me = draw_id();
    SeenNonces seen;
    std::vector<Candidate> mine;
    bool accepted = false, playing = false;
    uint64_t joiner = 0;
    std::vector<Candidate> theirs;
    Clock::time_point accepted_at{}, last_probe{}, last_offer{};
};

static void publish_offer(OnlineHost* h) {
    OnlineMessage m = message(OnlineKind::offer, h->me);
    m.playing = h->playing || h->accepted;
    m.candidates = h->mine;
    broker_publish(h->broker, h->topics.host, seal_online(h->keys, m), true);
    h->last_offer = Clock::now();
}

OnlineHost* start_online_host(const OnlineConfig& config, NetLink*& link, std::string& code,
                              std::string& why) {
    code = new_match_code();
    Start s;
    if (code.empty() || !prepare(config, code, true, link, s, why)) {
        if (code.empty()) {
            why = "nie mogę uruchomić biblioteki libsodium";
        }
        return nullptr;
    }
    OnlineHost* h = new OnlineHost;
    h->keys = s.keys;
    h->topics = topics_of(s.keys);
    h->mine = own_candidates(link, s.seen);
    h->broker = open_broker(s.broker_host, s.broker_port, h->topics.host, BROKER_TIMEOUT_MS, why);
    if (!h->broker || !broker_subscribe(h->broker, h->topics.join)) {
        close_broker(h->broker, "");
        delete h;
        close_link(link, EndReason::left, 0);
        link = nullptr;
        return nullptr;
    }
    publish_offer(h);
    return h;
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
            h->theirs = m.candidates;
            h->accepted_at = Clock::now();
            expect_joiner(link, h->keys.token, link_addresses(h->theirs));
            publish_offer(h); // the code is taken
        }
        // Accepted (again, should the first answer have been missed).
        OnlineMessage yes = message(OnlineKind::accept, h->me);
        yes.to = h->joiner;
        yes.candidates = h->mine;
        broker_publish(h->broker, h->topics.host, seal_online(h->keys, yes), false);
    }
    if (!h->playing && !h->accepted && passed(h->last_offer, OFFER_RENEW_MS)) {
        publish_offer(h);
    }
    if (h->accepted && !link_connected(link)) {
        if (passed(h->accepted_at, PATH_TIMEOUT_MS)) {
            why = NO_PATH;
            return false;
        }
        if (passed(h->last_probe, PROBE_EVERY_MS)) {
            for (const Candidate& c : h->theirs) {
                send_probe(link, LinkAddress{c.ip, c.port});
            }
            h->last_probe = Clock::now();
        }
    }
    if (!h->playing && !broker_connected(h->broker) && !link_connected(link)) {
        why = "połączenie z pośrednikiem MQTT zerwane: drugi gracz nie znajdzie tej gry";
        return false;
    }
    return true;
}

// The host's waiting window: the code, what the other player types, how
// it goes.
static std::vector<std::string> online_wait_lines(const OnlineHost* h, const std::string& code) {
    return {"Mecz przez internet",
            "",
            "Kod meczu: " + code,
            "",
            "Drugi gracz wpisuje: paddleball --join-code " + code,
            "(albo w menu: Przez sieć, Dołącz kodem; kod jest też w schowku)",
            "",
            h->accepted ? "Drugi gracz się zgłosił: otwieram drogę do niego..."
                        : "Czekam, aż drugi gracz wpisze kod...",
            "",
            "Escape kończy."};
}

void wait_online(NetSetup& net, OnlineHost* host, const std::string& code, NetLink* link) {
    net.online_wait = [host, code, link](std::vector<std::string>& lines, std::string& failure) {
        lines = online_wait_lines(host, code);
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
    if (!read_match_code(typed, code)) {
        why = "to nie jest kod meczu: " + typed + " (10 znaków, np. K7QM-2XRP-H4)";
        return nullptr;
    }
    NetLink* link = nullptr;
    Start s;
    if (!prepare(config, code, false, link, s, why)) {
        return nullptr;
    }
    const Topics topics = topics_of(s.keys);
    BrokerLink* broker = open_broker(s.broker_host, s.broker_port, "", BROKER_TIMEOUT_MS, why);
    auto fail = [&](const std::string& line) -> NetLink* {
        why = line;
        close_broker(broker, "");
        close_link(link, EndReason::left, 0);
        return nullptr;
    };
    if (!broker || !broker_subscribe(broker, topics.host)) {
        return fail(why.empty() ? "nie mogę czytać z pośrednika MQTT" : why);
    }
    const uint64_t me = draw_id();
    SeenNonces seen;
    std::vector<Candidate> host_at;
    const std::vector<Candidate> mine = own_candidates(link, s.seen);
    const Clock::time_point started = Clock::now();
    Clock::time_point joined{}, last_join{}, accepted{}, last_probe{};
    bool offered = false, is_accepted = false;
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
                    return fail("Ten kod ma już swój mecz: poproś o nowy kod.");
                }
                offered = true;
                host_at = m.candidates;
            } else if (m.kind == OnlineKind::refuse && m.to == me) {
                return fail("Ten kod ma już swój mecz: poproś o nowy kod.");
            } else if (m.kind == OnlineKind::accept && m.to == me && !is_accepted) {
                is_accepted = true;
                accepted = Clock::now();
                host_at = m.candidates;
                connect_to_any(link, link_addresses(host_at), s.keys.token);
            }
        }
        if (!offered && passed(started, OFFER_WAIT_MS)) {
            return fail("Nikt nie czeka z tym kodem (" + code + ").");
        }
        if (offered && !is_accepted) {
            if (joined != Clock::time_point{} && passed(joined, ACCEPT_WAIT_MS)) {
                return fail("Gospodarz z tym kodem nie odpowiada.");
            }
            if (joined == Clock::time_point{} || passed(last_join, JOIN_AGAIN_MS)) {
                OnlineMessage j = message(OnlineKind::join, me);
                j.candidates = mine;
                broker_publish(broker, topics.join, seal_online(s.keys, j), false);
                last_join = Clock::now();
                if (joined == Clock::time_point{}) {
                    joined = last_join;
                }
            }
        }
        if (is_accepted) {
            if (passed(accepted, PATH_TIMEOUT_MS)) {
                return fail(NO_PATH);
            }
            if (passed(last_probe, PROBE_EVERY_MS)) {
                for (const Candidate& c : host_at) {
                    send_probe(link, LinkAddress{c.ip, c.port});
                }
                last_probe = Clock::now();
            }
        }
        LinkNews news;
        if (next_news(link, news, 10) && news.kind == LinkNewsKind::connected) {
            close_broker(broker, "");
            return link;
        }
    }
}
