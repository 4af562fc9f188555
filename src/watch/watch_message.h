#pragma once

// What watchers by a code and their host say through the broker, sealed
// with the watch code's key (its own code: it gives neither a player's
// seat nor an address). The host's one retained message holds the match so
// far, as a recording holds it, and is replaced as the match goes on; each
// watcher says now and then that it watches, so that the host publishes
// only while someone does.
#include "online_message.h"

#include <cstdint>
#include <vector>

// A whole match of the longest kind is tens of kilobytes: a stream beyond
// this is nobody's match.
inline constexpr size_t MAX_WATCH_BYTES = 256 * 1024;
inline constexpr size_t MAX_SEALED_WATCH_BYTES = MAX_WATCH_BYTES + 128; // with its envelope

enum class WatchKind : uint8_t {
    stream = 1,  // the host's: the match so far
    watching = 2 // a watcher's: still here
};

struct WatchMessage {
    WatchKind kind = WatchKind::stream;
    uint64_t time_ms = 0; // the sender's clock, ms since 1970
    uint64_t sender = 0;  // a number each game draws for itself
    std::vector<uint8_t> stream;
};

std::vector<uint8_t> seal_watch(const CodeKeys& keys, const WatchMessage& m);

// Opens and reads one message as it came from the broker, at our time now_ms.
OpenResult open_watch(const CodeKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                      SeenNonces& seen, WatchMessage& out);

// The topics of a watch code: the host's stream (retained) and the
// watchers' word.
struct WatchTopics {
    std::string stream, watchers;
};
WatchTopics watch_topics(const CodeKeys& keys);
