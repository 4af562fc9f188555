// The path of a match by a code: see match_path.h. Everything here runs on
// the main thread, from the link's pump and its sorter (inside ENet's
// service of the link), but the relay's filter, on the broker client's.
#include "match_path.h"

#include "quit.h"
#include "stun_query.h"
#include "translation.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sodium.h>

using Clock = std::chrono::steady_clock;

static const int BROKER_WAIT_MS = 5000; // for the relay's connection
// What the other side sent while a cut held the match comes all at once
// when TCP gets through again (measured: 1.8 s after a 5 s cut ended, 62 kB
// of batches waiting on the sending side, which overflowed a queue of 256
// on a loaded machine): room for a whole hold's 10 s of them at 50 a
// second, twice over, so that they are taken rather than dropped.
static const size_t RELAY_QUEUE = 1024;
static const int PUBLISH_EVERY_MS = 20;  // 50 messages a second at most
static const int MEETING_PROBE_MS = 100; // while the two meet
static const int PROBE_AGAIN_MS = 2000;  // while relayed: the direct way tried again
// The direct path silent this long (a hundred datagrams a second come
// along it), or the other still relaying this long after a move: back to
// the broker, well within the 10 s a quiet match is held.
static const int DIRECT_SILENCE_MS = 2000;
static const int OTHER_RELAYS_MS = 1000;
// Nothing from the broker this long while relayed (the other's batches
// come 50 a second): a fresh connection of the relay's own, tried again
// every FRESH_AGAIN_MS while the silence lasts, rather than waiting on
// TCP's doubling resends of the old one (after a 5 s cut they came
// through 6.9 s after it began) or libmosquitto's own reconnecting. Each
// try sends its first SYN at once, so that the way back is found within a
// quarter of a second of its opening, well inside the 10 s hold; each is
// given FRESH_KEPT_MS to connect, as TLS to a far broker takes several
// round trips (through the bench's 25 ms each way, about 250 ms: tries
// cut off at the next one's start never connected).
static const int BROKER_SILENCE_MS = 2000;
static const int FRESH_AGAIN_MS = 250;
static const int FRESH_KEPT_MS = 3000;
static const int RELAYED_LATELY_MS = 200;
static const size_t MOST_PLACES = 16;
static const size_t MOST_RELAYED = MAX_RELAYED_BYTES - 256; // room for the envelope
static const int MOST_SHOWN_MS = 999;

// A probe and its answer: four bytes and the code's probe token, which a
// stranger without the code cannot make.
static const uint8_t PROBE[4] = {'P', 'B', 'P', 'R'};
static const uint8_t ANSWER[4] = {'P', 'B', 'P', 'A'};
static const size_t TOKEN_BYTES = 8;
static const size_t PROBE_BYTES = sizeof PROBE + TOKEN_BYTES;

// The relay's filter's window, shared by each connection it opens, and
// the one connection whose batches are taken: a fresh one queues nothing
// until it takes over, and one let go nothing more while it closes (which
// may take a while on a way that is cut), so that no batch is marked seen
// in a queue nobody reads. Each connection's filter runs on its own
// thread, hence the lock.
struct FilterWindow {
    std::mutex lock;
    RelayWindow window;
    const BrokerLink* current = nullptr;
};

struct MatchPath {
    CodeKeys keys;
    uint64_t their_places = 0; // the addresses the other side sent at the meeting
    RelayKeys relay;
    bool hosting = true;
    RelayChoice choice = RelayChoice::automatic;
    std::string broker_host;
    int broker_port = 0;
    uint8_t token[TOKEN_BYTES] = {};
    NetLink* link = nullptr;
    uint64_t me = 0, them = 0;
    std::vector<LinkAddress> theirs; // where the other may be reached: said, and heard from

    // The relay: its own connection to the broker, and the shim.
    BrokerLink* broker = nullptr;
    LocalShim* shim = nullptr;
    std::vector<std::vector<uint8_t>> pending; // from ENet, not yet published
    uint64_t seq = 0;
    RelayWindow window;
    Clock::time_point last_publish{}, relayed_heard{};
    std::shared_ptr<FilterWindow> filter_window = std::make_shared<FilterWindow>();
    // Fresh connections on their way while the broker is silent, and when
    // each was tried.
    std::vector<std::pair<BrokerLink*, Clock::time_point>> fresh;
    Clock::time_point broker_heard{}, fresh_tried{};
    uint64_t fresh_connections = 0;
    uint64_t published_bytes = 0, published_messages = 0;
    uint64_t queued_refused = 0; // taken from the queue and not the other's: the filter let it by

    // The direct path.
    bool answered = false; // one of our probes was answered, from answered_by
    LinkAddress answered_by;
    LinkAddress direct_to;
    Clock::time_point direct_since{}, direct_heard{}, last_probe{};

    bool started = false; // the link connected, and its first path noted
    std::vector<std::string> moves;

    ~MatchPath() {
        for (const auto& f : fresh) {
            close_broker_later(f.first);
        }
        close_broker(broker, "");
        close_local_shim(shim);
    }
};

static bool passed(Clock::time_point since, int ms) {
    return Clock::now() - since > std::chrono::milliseconds(ms);
}

std::shared_ptr<MatchPath> new_match_path(const CodeKeys& keys, bool hosting, RelayChoice choice,
                                          const std::string& broker_host, int broker_port) {
    auto p = std::make_shared<MatchPath>();
    p->keys = keys;
    derive_relay_keys(keys, p->relay);
    p->hosting = hosting;
    p->choice = choice;
    p->broker_host = broker_host;
    p->broker_port = broker_port;
    static const char WHAT[] = "probe";
    crypto_generichash(p->token, sizeof p->token, reinterpret_cast<const uint8_t*>(WHAT),
                       sizeof WHAT - 1, keys.key, sizeof keys.key);
    return p;
}

static void remember_place(MatchPath& p, const LinkAddress& a) {
    for (const LinkAddress& t : p.theirs) {
        if (same_place(t, a)) {
            return;
        }
    }
    if (p.theirs.size() < MOST_PLACES) {
        p.theirs.push_back(a);
    }
}

static bool is_theirs(const MatchPath& p, const LinkAddress& a) {
    return std::any_of(p.theirs.begin(), p.theirs.end(),
                       [&](const LinkAddress& t) { return same_place(t, a); });
}

static bool is_probe(const MatchPath& p, const uint8_t magic[4], const uint8_t* data, size_t size) {
    return size == PROBE_BYTES && std::memcmp(data, magic, sizeof PROBE) == 0 &&
           std::memcmp(data + sizeof PROBE, p.token, TOKEN_BYTES) == 0;
}

static std::vector<uint8_t> probe_bytes(const MatchPath& p, const uint8_t magic[4]) {
    std::vector<uint8_t> out(sizeof PROBE + TOKEN_BYTES);
    std::copy(magic, magic + sizeof PROBE, out.begin());
    std::copy(p.token, p.token + TOKEN_BYTES, out.begin() + sizeof PROBE);
    return out;
}

static bool relayed_now(const MatchPath& p) {
    return p.shim && p.link && same_place(peer_address(p.link), shim_address(p.shim));
}

SortDatagram path_sorter(const std::shared_ptr<MatchPath>& path) {
    return [path](const LinkAddress& from, const uint8_t* data, size_t size) {
        MatchPath& p = *path;
        if (is_probe(p, PROBE, data, size)) {
            if (p.link) {
                send_datagram(p.link, from, probe_bytes(p, ANSWER));
            }
            remember_place(p, from);
            return DatagramSort::drop;
        }
        if (is_probe(p, ANSWER, data, size)) {
            p.answered = true;
            p.answered_by = from;
            remember_place(p, from);
            return DatagramSort::drop;
        }
        if (is_stun_datagram(data, size)) {
            return DatagramSort::keep;
        }
        if (p.shim && same_place(from, shim_address(p.shim))) {
            p.relayed_heard = Clock::now();
            return DatagramSort::from_peer;
        }
        if (is_theirs(p, from)) {
            if (same_place(from, p.direct_to)) {
                p.direct_heard = Clock::now();
            }
            return DatagramSort::from_peer;
        }
        return DatagramSort::enet;
    };
}

void path_meets(MatchPath& p, uint64_t me, uint64_t them, const std::vector<Candidate>& theirs) {
    p.me = me;
    p.them = them;
    p.their_places = theirs.size();
    for (const Candidate& c : theirs) {
        remember_place(p, c);
    }
}

static void probe_all(MatchPath& p) {
    if (!p.link) {
        return;
    }
    const std::vector<uint8_t> probe = probe_bytes(p, PROBE);
    for (const LinkAddress& a : p.theirs) {
        send_datagram(p.link, a, probe);
    }
    p.last_probe = Clock::now();
}

void path_probe(MatchPath& p) {
    if (passed(p.last_probe, MEETING_PROBE_MS)) {
        probe_all(p);
    }
}

RelayChoice path_choice(const MatchPath& p) {
    return p.choice;
}

LinkAddress path_relay_address(const MatchPath& p) {
    return shim_address(p.shim);
}

// A connection of the relay's own, subscribed to the other's topic (a
// link still on its way subscribes as it connects); wait_ms 0 waits for
// nothing, and the link is not the relay's until it takes over.
// The connection whose batches the relay takes from now on.
static void take_over(const MatchPath& p, const BrokerLink* link) {
    std::lock_guard<std::mutex> g(p.filter_window->lock);
    p.filter_window->current = link;
}

static BrokerLink* open_relay_broker(const MatchPath& p, int wait_ms, std::string& why) {
    BrokerLink* b =
        open_broker(p.broker_host, p.broker_port, "", wait_ms, why, MAX_RELAYED_BYTES, RELAY_QUEUE);
    if (!b) {
        return nullptr;
    }
    const std::string in = p.hosting ? p.relay.to_host : p.relay.to_joiner;
    // Only the other's new batches are queued: garbage, and copies a
    // stranger republishes however fast, never push them out.
    broker_set_filter(b, [relay = p.relay, them = p.them, in, shared = p.filter_window,
                          self = b](const std::string& topic, const uint8_t* data, size_t size) {
        if (topic != in) {
            return false;
        }
        RelayBatch batch;
        std::lock_guard<std::mutex> g(shared->lock);
        return shared->current == self && open_relay(relay, data, size, them, wall_ms(),
                                                     shared->window, batch) == RelayOpen::ok;
    });
    if (wait_ms > 0) {
        take_over(p, b);
    }
    if (!broker_subscribe(b, in, 0) && wait_ms > 0) {
        close_broker(b, "");
        return nullptr;
    }
    return b;
}

bool path_open_relay(MatchPath& p, std::string& why) {
    if (p.shim) {
        return true;
    }
    p.shim = open_local_shim(why);
    if (!p.shim) {
        return false;
    }
    p.broker = open_relay_broker(p, BROKER_WAIT_MS, why);
    if (!p.broker) {
        close_local_shim(p.shim);
        p.shim = nullptr;
        if (why.empty()) {
            why = tr("nie mogę czytać z pośrednika MQTT");
        }
        return false;
    }
    p.broker_heard = Clock::now();
    return true;
}

// ENet's datagrams to the shim, published in batches; the other's, from
// the broker, handed to ENet from the shim.
static void carry(MatchPath& p) {
    const LinkAddress enet_at{INADDR_LOOPBACK, static_cast<uint16_t>(link_port(p.link))};
    std::vector<uint8_t> d;
    while (shim_take(p.shim, enet_at, d)) {
        p.pending.push_back(d);
    }
    // Beyond what one message holds, the oldest go: ENet sends again what
    // must arrive, and every input message repeats what came before.
    size_t bytes = 0;
    for (const std::vector<uint8_t>& x : p.pending) {
        bytes += x.size() + 2;
    }
    while (!p.pending.empty() &&
           (p.pending.size() > MAX_RELAYED_DATAGRAMS || bytes > MOST_RELAYED)) {
        bytes -= p.pending.front().size() + 2;
        p.pending.erase(p.pending.begin());
    }
    if (!p.pending.empty() && passed(p.last_publish, PUBLISH_EVERY_MS)) {
        RelayBatch batch;
        batch.sender = p.me;
        batch.seq = ++p.seq;
        batch.time_ms = wall_ms();
        batch.datagrams.swap(p.pending);
        const std::vector<uint8_t> sealed = seal_relay(p.relay, batch);
        broker_publish(p.broker, p.hosting ? p.relay.to_joiner : p.relay.to_host, sealed, false, 0);
        p.published_bytes += sealed.size();
        ++p.published_messages;
        p.last_publish = Clock::now();
    }
    std::vector<uint8_t> payload;
    while (broker_take(p.broker, payload)) {
        RelayBatch batch;
        if (open_relay(p.relay, payload.data(), payload.size(), p.them, wall_ms(), p.window,
                       batch) != RelayOpen::ok) {
            ++p.queued_refused;
            continue;
        }
        p.broker_heard = Clock::now();
        for (const std::vector<uint8_t>& x : batch.datagrams) {
            shim_deliver(p.shim, enet_at, x.data(), x.size());
        }
    }
}

// While relayed and the broker silent: a fresh connection tried, and
// once it connects, the relay moves onto it (the old one let go, however
// stuck) and carries on from its sequence window.
static void let_fresh_go(MatchPath& p) {
    for (const auto& f : p.fresh) {
        close_broker_later(f.first);
    }
    p.fresh.clear();
}

static void keep_broker_fresh(MatchPath& p, bool relayed) {
    if (!relayed || !passed(p.broker_heard, BROKER_SILENCE_MS)) {
        let_fresh_go(p);
        return;
    }
    for (auto t = p.fresh.begin(); t != p.fresh.end(); ++t) {
        if (broker_connected(t->first)) {
            BrokerLink* taking = t->first;
            p.fresh.erase(t);
            take_over(p, taking);
            close_broker_later(p.broker);
            p.broker = taking;
            let_fresh_go(p);
            p.broker_heard = Clock::now();
            ++p.fresh_connections;
            say_line(
                fill(tr("pośrednik MQTT nie odpowiadał: mecz idzie dalej nowym połączeniem z %s"),
                     path_broker_name(p).c_str()));
            return;
        }
    }
    // Tries that had their time and never connected go.
    while (!p.fresh.empty() && passed(p.fresh.front().second, FRESH_KEPT_MS)) {
        close_broker_later(p.fresh.front().first);
        p.fresh.erase(p.fresh.begin());
    }
    if (passed(p.fresh_tried, FRESH_AGAIN_MS)) {
        std::string why;
        p.fresh_tried = Clock::now();
        if (BrokerLink* b = open_relay_broker(p, 0, why)) {
            p.fresh.emplace_back(b, p.fresh_tried);
        }
    }
}

static void move_direct(MatchPath& p, const LinkAddress& to) {
    set_peer_address(p.link, to);
    p.direct_to = to;
    p.direct_since = p.direct_heard = Clock::now();
    p.moves.push_back("direct");
    // TRANSLATORS: the other side's address and port.
    say_line(fill(tr("droga bezpośrednia do drugiego gracza otwarta (%s): mecz idzie nią, "
                     "pośrednik już go nie przekazuje"),
                  place_text(to).c_str()));
}

static void move_relay(MatchPath& p, bool silent) {
    set_peer_address(p.link, shim_address(p.shim));
    p.direct_to = LinkAddress{};
    p.broker_heard = Clock::now(); // unused while direct: its silence counts from here
    p.last_probe = Clock::now();
    p.moves.push_back("relay");
    say_line(silent ? fill(tr("droga bezpośrednia przestała odpowiadać: mecz idzie znowu przez "
                              "pośrednika MQTT %s"),
                           path_broker_name(p).c_str())
                    : tr("drugi gracz wrócił do pośrednika MQTT: mecz idzie znowu przez niego"));
}

// At every look at the link.
static void step(MatchPath& p) {
    if (p.shim && p.broker) {
        carry(p);
    }
    if (!p.link || !link_connected(p.link)) {
        return;
    }
    const bool relayed = relayed_now(p);
    if (p.shim && p.broker) {
        keep_broker_fresh(p, relayed);
    }
    if (!p.started) {
        p.started = true;
        p.moves.push_back(relayed ? "relay" : "direct");
        if (relayed) {
            say_line(fill(tr("bezpośredniej drogi do drugiego gracza nie ma: mecz idzie przez "
                             "pośrednika MQTT %s"),
                          path_broker_name(p).c_str()));
        } else {
            p.direct_to = peer_address(p.link);
            p.direct_since = p.direct_heard = Clock::now();
        }
    }
    if (p.choice != RelayChoice::automatic) {
        return;
    }
    if (relayed) {
        if (p.answered) {
            p.answered = false;
            move_direct(p, p.answered_by);
        } else if (passed(p.last_probe, PROBE_AGAIN_MS)) {
            probe_all(p);
        }
    } else if (p.shim && p.broker) {
        const bool silent = passed(p.direct_heard, DIRECT_SILENCE_MS);
        const bool other_relays =
            passed(p.direct_since, OTHER_RELAYS_MS) && !passed(p.relayed_heard, RELAYED_LATELY_MS);
        if (silent || other_relays) {
            move_relay(p, silent);
        }
        p.answered = false;
    }
}

void attach_path(const std::shared_ptr<MatchPath>& path, NetLink* link) {
    path->link = link;
    set_link_pump(link, [path] { step(*path); });
}

std::string path_corner_text(const MatchPath& p, int round_trip_ms) {
    // TRANSLATORS: in the bar's corner, short (20 characters with the
    // watchers' count): the match relayed by the broker, or going
    // directly, and the round trip in milliseconds.
    return fill(relayed_now(p) ? tr("serwer %d ms") : tr("wprost %d ms"),
                std::min(round_trip_ms, MOST_SHOWN_MS));
}

std::vector<std::string> path_take_moves(MatchPath& p) {
    std::vector<std::string> out;
    out.swap(p.moves);
    return out;
}

bool path_relayed(const MatchPath& p) {
    return relayed_now(p);
}

bool path_broker_up(const MatchPath& p) {
    return broker_connected(p.broker);
}

std::string path_broker_name(const MatchPath& p) {
    return p.broker_host + ":" + std::to_string(p.broker_port);
}

uint64_t path_relayed_bytes(const MatchPath& p) {
    return p.published_bytes;
}

uint64_t path_relayed_messages(const MatchPath& p) {
    return p.published_messages;
}

uint64_t path_relay_queue_dropped(const MatchPath& p) {
    return broker_dropped(p.broker);
}

uint64_t path_relay_queue_refused(const MatchPath& p) {
    return p.queued_refused;
}

uint64_t path_their_places(const MatchPath& p) {
    return p.their_places;
}

uint64_t path_relay_fresh_connections(const MatchPath& p) {
    return p.fresh_connections;
}
