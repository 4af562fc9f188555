// The watcher's side of watching by a code. What the broker brings is
// anyone's: only messages sealed with the code's key, fresh and not seen
// before, are read, and only the host's streams are taken.
#include "code_watch.h"

#include "broker_list.h"
#include "match_code.h"
#include "translation.h"
#include "watch_message.h"

#include <chrono>
#include <sodium.h>

using Clock = std::chrono::steady_clock;

// The time is counted from the last word said and checked only inside code_watch_step, so the real
// gap is two seconds plus whatever passes until the next look.
static const int WATCHING_EVERY_MS = 2000;

// Owned by the caller from open_code_watch until close_code_watch. The nonces seen have to live as
// long as the watch, or a message taken once could be taken again.
struct CodeWatch {
    CodeKeys keys;
    WatchTopics topics;
    BrokerLink* broker = nullptr;
    uint64_t me = 0;
    SeenNonces seen;
    Clock::time_point last_said{};
};

// The time is noted whatever became of the publishing, so a word that did not go out is followed
// by another only after the next interval.
static void say_watching(CodeWatch* w) {
    WatchMessage m;
    m.kind = WatchKind::watching;
    m.time_ms = wall_ms();
    m.sender = w->me;
    broker_publish(w->broker, w->topics.watchers, seal_watch(w->keys, m), false);
    w->last_said = Clock::now();
}

// The typed code and its broker are checked before anything is allocated; past that point every
// failing path deletes `w` itself.
CodeWatch* open_code_watch(const OnlineConfig& config, const std::string& typed, std::string& why) {
    std::string code;
    size_t place = 0;
    std::vector<ServerPlace> brokers;
    if (!read_match_code(typed, code, place)) {
        // TRANSLATORS: what the player typed; a code is ten letters and
        // digits in three groups.
        why =
            fill(tr("to nie jest kod dla widzów: %s (10 znaków, np. K7QM-2XRP-H4)"), typed.c_str());
        return nullptr;
    }
    if (!read_brokers(config, brokers, why) || !code_broker_known(brokers, place, why)) {
        return nullptr;
    }
    CodeWatch* w = new CodeWatch;
    if (!derive_keys(code, w->keys, why)) {
        delete w;
        return nullptr;
    }
    // The topics are worked out from the keys, so this has to follow derive_keys.
    w->topics = watch_topics(w->keys);
    randombytes_buf(&w->me, sizeof w->me);
    w->broker = open_code_broker(brokers[place], MAX_SEALED_WATCH_BYTES, why);
    if (!w->broker || !broker_subscribe(w->broker, w->topics.stream)) {
        // A reason already given is kept; the general line only fills an empty one.
        if (why.empty()) {
            why = tr("nie mogę czytać z pośrednika MQTT");
        }
        close_broker(w->broker, "");
        delete w;
        return nullptr;
    }
    // Said at once, without waiting for the first interval, since the host publishes only while
    // someone watches.
    say_watching(w);
    return w;
}

bool code_watch_step(CodeWatch* w, std::vector<uint8_t>& stream) {
    if (Clock::now() - w->last_said > std::chrono::milliseconds(WATCHING_EVERY_MS)) {
        say_watching(w);
    }
    bool came = false;
    std::vector<uint8_t> payload;
    // Empties the queue: with three good streams waiting, the third is left in `stream` and the
    // call returns true once. Without one, `stream` stays as the caller gave it.
    while (broker_take(w->broker, payload)) {
        WatchMessage m;
        if (open_watch(w->keys, payload.data(), payload.size(), wall_ms(), w->seen, m) ==
                OpenResult::ok &&
            m.kind == WatchKind::stream && m.sender != w->me) {
            stream = std::move(m.stream);
            came = true;
        }
    }
    return came;
}

bool code_watch_connected(CodeWatch* w) {
    return broker_connected(w->broker);
}

void close_code_watch(CodeWatch* w) {
    if (w) {
        close_broker(w->broker, "");
        delete w;
    }
}
