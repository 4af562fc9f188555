// The host's side of watching by a code. Watchers say they watch every
// WATCHING_EVERY_MS; one not heard for WATCHER_GONE_MS is gone. The stream
// is published as a whole (a match is a few kilobytes) so that a retained
// message alone gives a late watcher the match from its first tick.
#include "broadcast.h"

#include "broker_list.h"
#include "match_code.h"
#include "translation.h"
#include "watch_message.h"

#include <chrono>
#include <map>
#include <sodium.h>

using Clock = std::chrono::steady_clock;

static const int WATCHER_GONE_MS = 6000; // three of a watcher's words missed
// The stream again, unchanged, so that the retained one stays fresh (a
// match held by a quiet link does not grow): well inside FRESH_MS, and
// the broker gives every watcher who comes the retained one at once, so a
// watcher's coming costs the host nothing.
static const int RENEW_MS = 20000;
static const size_t MOST_WATCHERS = 4096; // a flood with the code counts no further

struct Broadcast {
    CodeKeys keys;
    WatchTopics topics;
    BrokerLink* broker = nullptr;
    uint64_t me = 0;
    SeenNonces seen;
    std::map<uint64_t, Clock::time_point> watchers; // by sender: last heard
    size_t published_size = 0;
    bool published_any = false;
    Clock::time_point last_publish{};
    uint64_t bytes = 0;
};

Broadcast* start_broadcast(const OnlineConfig& config, std::string& code, std::string& why) {
    std::vector<ServerPlace> brokers;
    if (!read_brokers(config, brokers, why)) {
        return nullptr;
    }
    code = new_match_code();
    Broadcast* b = new Broadcast;
    if (!derive_keys(code, b->keys, why)) {
        delete b;
        return nullptr;
    }
    b->topics = watch_topics(b->keys);
    randombytes_buf(&b->me, sizeof b->me);
    size_t place = 0;
    b->broker = open_first_broker(brokers, config.broker_from, b->topics.stream, BROKER_MAX_PAYLOAD,
                                  place, why);
    if (!b->broker || !broker_subscribe(b->broker, b->topics.watchers)) {
        close_broker(b->broker, "");
        delete b;
        return nullptr;
    }
    code = code_on_broker(code, place);
    return b;
}

int broadcast_step(Broadcast* b, const std::vector<uint8_t>& stream) {
    if (!b) {
        return 0;
    }
    const Clock::time_point now = Clock::now();
    std::vector<uint8_t> payload;
    while (broker_take(b->broker, payload)) {
        WatchMessage m;
        if (open_watch(b->keys, payload.data(), payload.size(), wall_ms(), b->seen, m) !=
                OpenResult::ok ||
            m.kind != WatchKind::watching) {
            continue; // another's, garbage, replayed, or a stream claimed by a watcher
        }
        const auto at = b->watchers.find(m.sender);
        if (at != b->watchers.end()) {
            at->second = now;
        } else if (b->watchers.size() < MOST_WATCHERS) {
            b->watchers[m.sender] = now;
        }
    }
    for (auto i = b->watchers.begin(); i != b->watchers.end();) {
        i = now - i->second > std::chrono::milliseconds(WATCHER_GONE_MS) ? b->watchers.erase(i)
                                                                         : std::next(i);
    }
    if (b->watchers.empty() || stream.empty() || stream.size() > MAX_WATCH_BYTES) {
        return static_cast<int>(b->watchers.size());
    }
    if (!b->published_any || stream.size() != b->published_size ||
        now - b->last_publish > std::chrono::milliseconds(RENEW_MS)) {
        WatchMessage m;
        m.kind = WatchKind::stream;
        m.time_ms = wall_ms();
        m.sender = b->me;
        m.stream = stream;
        const std::vector<uint8_t> sealed = seal_watch(b->keys, m);
        broker_publish(b->broker, b->topics.stream, sealed, true);
        b->bytes += sealed.size() + b->topics.stream.size();
        b->published_size = stream.size();
        b->published_any = true;
        b->last_publish = now;
    }
    return static_cast<int>(b->watchers.size());
}

uint64_t broadcast_bytes(const Broadcast* b) {
    return b ? b->bytes : 0;
}

void stop_broadcast(Broadcast* b) {
    if (!b) {
        return;
    }
    close_broker(b->broker, b->published_any ? b->topics.stream : "");
    delete b;
}

std::string watch_code_line(const std::string& code) {
    return fill(tr("Widzowie wpisują: paddleball --watch-code %s"), code.c_str());
}
