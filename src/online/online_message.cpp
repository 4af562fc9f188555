// The sealed messages. Layout: "PBO1", the 24-byte nonce, then the
// secretbox of: kind (1), time (8), sender (8), to (8), playing (1),
// protocol (2), the number of candidates (1) and each candidate's IPv4
// address (4) and port (2), all big-endian.
#include "online_message.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <sodium.h>

// Turns a message into sealed bytes and back. seal_online writes the body big-endian through
// put_be and hands it to seal_bytes, which adds magic, nonce and encryption; open_online undoes
// this with open_bytes and then checks the body's counts, size and time. The state carried between
// messages is the caller's SeenNonces, updated as soon as the seal opens and before the body is
// judged. Writer and reader share field order and widths only by convention, so a change to one
// needs the same change in the other.
static const uint8_t MAGIC[4] = {'P', 'B', 'O', '1'};
static const size_t HEAD = sizeof MAGIC + crypto_secretbox_NONCEBYTES;
// The body's length before its first candidate, 29 bytes; two candidates of 6 bytes each make a
// body of exactly 41.
static const size_t FIXED = 1 + 8 + 8 + 8 + 1 + 2 + 1;
static const size_t SEEN_KEPT = 256;

std::string candidate_text(const Candidate& c) {
    in_addr a{};
    a.s_addr = htonl(c.ip);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(c.port);
}

// The highest byte goes first, so 0x1234 in 2 bytes is written 0x12, 0x34; bits above the asked
// width are dropped silently.
void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

uint64_t get_be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

std::vector<uint8_t> seal_bytes(const CodeKeys& keys, const uint8_t magic[4],
                                const std::vector<uint8_t>& plain) {
    // sizeof refers to this file's MAGIC, because the parameter is only a pointer in spite of its
    // [4].
    std::vector<uint8_t> out(magic, magic + sizeof MAGIC);
    out.resize(HEAD + crypto_secretbox_MACBYTES + plain.size());
    // Taken after the resize, which may move the buffer.
    uint8_t* nonce = out.data() + sizeof MAGIC;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + HEAD, plain.data(), plain.size(), nonce, keys.key);
    return out;
}

OpenResult open_bytes(const CodeKeys& keys, const uint8_t magic[4], const uint8_t* data,
                      size_t size, size_t most, SeenNonces& seen, std::vector<uint8_t>& plain) {
    // The lower bound, the head plus the authentication tag, keeps the size computed below from
    // wrapping around.
    if (!data || size < HEAD + crypto_secretbox_MACBYTES || size > most ||
        std::memcmp(data, magic, sizeof MAGIC) != 0) {
        return OpenResult::unsealable;
    }
    const uint8_t* nonce = data + sizeof MAGIC;
    plain.resize(size - HEAD - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), data + HEAD, size - HEAD, nonce, keys.key) != 0) {
        return OpenResult::unsealable;
    }
    const std::string nonce_text(reinterpret_cast<const char*>(nonce), crypto_secretbox_NONCEBYTES);
    // Reached only once the seal has held, so bytes sealed with another key cannot push real
    // nonces out of the list.
    for (const std::string& s : seen.recent) {
        if (s == nonce_text) {
            return OpenResult::repeated;
        }
    }
    seen.recent.push_back(nonce_text);
    if (seen.recent.size() > SEEN_KEPT) {
        seen.recent.pop_front();
    }
    return OpenResult::ok;
}

uint64_t wall_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

bool is_fresh(uint64_t time_ms, uint64_t now_ms) {
    // Both are unsigned, so the smaller is taken from the larger; a clock 60000 ms ahead or behind
    // still passes, 60001 does not.
    return (time_ms > now_ms ? time_ms - now_ms : now_ms - time_ms) <= FRESH_MS;
}

std::vector<uint8_t> seal_online(const CodeKeys& keys, const OnlineMessage& m) {
    std::vector<uint8_t> plain;
    put_be(plain, static_cast<uint8_t>(m.kind), 1);
    put_be(plain, m.time_ms, 8);
    put_be(plain, m.sender, 8);
    put_be(plain, m.to, 8);
    put_be(plain, m.playing ? 1 : 0, 1);
    put_be(plain, m.protocol, 2);
    const size_t n = m.candidates.size() < MAX_CANDIDATES ? m.candidates.size() : MAX_CANDIDATES;
    put_be(plain, n, 1);
    for (size_t i = 0; i < n; ++i) {
        put_be(plain, m.candidates[i].ip, 4);
        put_be(plain, m.candidates[i].port, 2);
    }
    return seal_bytes(keys, MAGIC, plain);
}

OpenResult open_online(const CodeKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                       SeenNonces& seen, OnlineMessage& out) {
    std::vector<uint8_t> plain;
    const OpenResult opened = open_bytes(keys, MAGIC, data, size, MAX_SEALED_BYTES, seen, plain);
    if (opened != OpenResult::ok) {
        return opened;
    }
    if (plain.size() < FIXED) {
        return OpenResult::malformed;
    }
    const uint8_t* p = plain.data();
    OnlineMessage m;
    const uint64_t kind = get_be(p, 1);
    m.time_ms = get_be(p + 1, 8);
    m.sender = get_be(p + 9, 8);
    m.to = get_be(p + 17, 8);
    const uint64_t playing = get_be(p + 25, 1);
    m.protocol = static_cast<uint16_t>(get_be(p + 26, 2));
    const size_t n = get_be(p + 28, 1);
    // The size must fit the count exactly, which keeps the candidate reads below inside the body,
    // and the kind is checked before it is cast to the enum.
    if (kind < 1 || kind > 4 || playing > 1 || n > MAX_CANDIDATES ||
        plain.size() != FIXED + n * 6) {
        return OpenResult::malformed;
    }
    // The nonce is already noted by now, so the same stale message offered again soon comes back
    // as repeated.
    if (!is_fresh(m.time_ms, now_ms)) {
        return OpenResult::stale;
    }
    m.kind = static_cast<OnlineKind>(kind);
    m.playing = playing == 1;
    for (size_t i = 0; i < n; ++i) {
        Candidate c;
        c.ip = static_cast<uint32_t>(get_be(p + FIXED + i * 6, 4));
        c.port = static_cast<uint16_t>(get_be(p + FIXED + i * 6 + 4, 2));
        m.candidates.push_back(c);
    }
    out = m;
    return OpenResult::ok;
}
