// The sealed watch messages. Layout: "PBW1", the 24-byte nonce, then the
// secretbox of: kind (1), time (8), sender (8), big-endian, and for a
// stream the match's bytes after them.
#include "watch_message.h"

static const uint8_t MAGIC[4] = {'P', 'B', 'W', '1'};
// 17 bytes, so a stream begins at offset 17 of the opened text.
static const size_t FIXED = 1 + 8 + 8;

std::vector<uint8_t> seal_watch(const CodeKeys& keys, const WatchMessage& m) {
    std::vector<uint8_t> plain;
    put_be(plain, static_cast<uint8_t>(m.kind), 1);
    put_be(plain, m.time_ms, 8);
    put_be(plain, m.sender, 8);
    // A stream left in a watching message is dropped here, because open_watch refuses that kind
    // with anything after its fixed fields.
    if (m.kind == WatchKind::stream) {
        plain.insert(plain.end(), m.stream.begin(), m.stream.end());
    }
    return seal_bytes(keys, MAGIC, plain);
}

// `out` is written only when the result is ok, so a refused message leaves what the caller held
// before.
OpenResult open_watch(const CodeKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                      SeenNonces& seen, WatchMessage& out) {
    std::vector<uint8_t> plain;
    const OpenResult opened =
        open_bytes(keys, MAGIC, data, size, MAX_SEALED_WATCH_BYTES, seen, plain);
    if (opened != OpenResult::ok) {
        return opened;
    }
    // Keeps the reads below inside the buffer, and the unsigned plain.size() - FIXED from wrapping
    // round.
    if (plain.size() < FIXED) {
        return OpenResult::malformed;
    }
    const uint64_t kind = get_be(plain.data(), 1);
    const bool stream = kind == static_cast<uint8_t>(WatchKind::stream);
    // A stream may even be empty, a watching message must be exactly 17 bytes, and any other kind
    // stops here, before the cast to WatchKind.
    if (!stream && !(kind == static_cast<uint8_t>(WatchKind::watching) && plain.size() == FIXED)) {
        return OpenResult::malformed;
    }
    // The limit passed to open_bytes is 128 bytes looser, so the stream's own length is checked
    // here.
    if (plain.size() - FIXED > MAX_WATCH_BYTES) {
        return OpenResult::malformed;
    }
    WatchMessage m;
    m.kind = static_cast<WatchKind>(kind);
    m.time_ms = get_be(plain.data() + 1, 8);
    m.sender = get_be(plain.data() + 9, 8);
    if (!is_fresh(m.time_ms, now_ms)) {
        return OpenResult::stale;
    }
    m.stream.assign(plain.begin() + FIXED, plain.end());
    out = std::move(m);
    return OpenResult::ok;
}

WatchTopics watch_topics(const CodeKeys& keys) {
    const std::string base = "paddleball/1/" + keys.topic;
    return {base + "/s", base + "/v"};
}
