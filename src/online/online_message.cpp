// The sealed messages. Layout: "PBO1", the 24-byte nonce, then the
// secretbox of: kind (1), time (8), sender (8), to (8), playing (1),
// protocol (2), the number of IPv4 candidates (1) and each one's address
// (4) and port (2); from protocol 2 on, where there are any, the number of
// IPv6 candidates (1) and each one's address (16) and port (2); all
// big-endian.
#include "online_message.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <sodium.h>

// Turns an OnlineMessage into one sealed byte string and back. Going out, seal_online lays the
// body down with put_be and seal_bytes wraps it; coming in, open_online has open_bytes
// authenticate first and only then looks at sizes, time and fields. The one thing kept between
// calls is the caller's SeenNonces, so repeats are noticed only if the same one is passed each
// time. libsodium needs sodium_init before the first of these calls.
static const uint8_t MAGIC[4] = {'P', 'B', 'O', '1'};
// 4 + 24 = 28: the secretbox, its MAC first, starts at this offset.
static const size_t HEAD = sizeof MAGIC + crypto_secretbox_NONCEBYTES;
// 29 bytes, the IPv4 count being the last of them, at offset 28; the first address follows at 29.
static const size_t FIXED = 1 + 8 + 8 + 8 + 1 + 2 + 1;
static const size_t SEEN_KEPT = 256;

// Highest byte first: 0x1234 in 2 bytes is shifted by 8, then by 0, and gives 12 34. Bits above
// the width asked for are dropped silently.
void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Reads without a bound of its own: the caller must know that p has that many bytes.
uint64_t get_be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

std::vector<uint8_t> seal_bytes(const CodeKeys& keys, const uint8_t magic[4],
                                const std::vector<uint8_t>& plain) {
    // The size comes from MAGIC, since the parameter is a mere pointer and its sizeof would be a
    // pointer's.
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
    // The size is tested before the magic is read, and keeps the subtraction below from wrapping:
    // the least accepted, 28 + 16 = 44 bytes, leaves an empty body.
    if (!data || size < HEAD + crypto_secretbox_MACBYTES || size > most ||
        std::memcmp(data, magic, sizeof MAGIC) != 0) {
        return OpenResult::unsealable;
    }
    const uint8_t* nonce = data + sizeof MAGIC;
    plain.resize(size - HEAD - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), data + HEAD, size - HEAD, nonce, keys.key) != 0) {
        return OpenResult::unsealable;
    }
    // Built with its length, because a nonce may hold zero bytes.
    const std::string nonce_text(reinterpret_cast<const char*>(nonce), crypto_secretbox_NONCEBYTES);
    for (const std::string& s : seen.recent) {
        if (s == nonce_text) {
            return OpenResult::repeated;
        }
    }
    // Reached only once the key has opened the message, so unsealed noise cannot push remembered
    // nonces out. The 257th drops the oldest.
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
    // The smaller is taken from the larger because the numbers are unsigned. A clock may be off
    // either way: 60000 ms apart still passes, 60001 does not.
    return (time_ms > now_ms ? time_ms - now_ms : now_ms - time_ms) <= FRESH_MS;
}

// An IPv6 address the other side may be reached at from another home:
// not the unspecified one, loopback, a link's own (fe80::/10), multicast
// (ff00::/8) or an IPv4 address written as IPv6 (::ffff:0:0/96).
static bool names_a_place(const Candidate& c) {
    static const uint8_t zeros[16] = {};
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const bool unspecified_or_loopback =
        std::memcmp(c.ip6, zeros, 15) == 0 && (c.ip6[15] == 0 || c.ip6[15] == 1);
    // A /10 fixes only the top two bits of the second byte: fe80 to febf match, fec0 does not.
    const bool link_local = c.ip6[0] == 0xfe && (c.ip6[1] & 0xc0) == 0x80;
    return !unspecified_or_loopback && !link_local && c.ip6[0] != 0xff &&
           std::memcmp(c.ip6, mapped, sizeof mapped) != 0 && c.port != 0;
}

std::vector<uint8_t> seal_online(const CodeKeys& keys, const OnlineMessage& m) {
    std::vector<uint8_t> plain;
    put_be(plain, static_cast<uint8_t>(m.kind), 1);
    put_be(plain, m.time_ms, 8);
    put_be(plain, m.sender, 8);
    put_be(plain, m.to, 8);
    put_be(plain, m.playing ? 1 : 0, 1);
    put_be(plain, m.protocol, 2);
    // Sorted by family first, as the layout wants all IPv4 places before the IPv6 ones. Those
    // beyond a family's limit are left out, the earlier ones kept.
    std::vector<Candidate> v4, v6;
    for (const Candidate& c : m.candidates) {
        if (!c.v6 && v4.size() < MAX_CANDIDATES) {
            v4.push_back(c);
        } else if (c.v6 && m.protocol >= 2 && v6.size() < MAX_IPV6_CANDIDATES) {
            v6.push_back(c);
        }
    }
    put_be(plain, v4.size(), 1);
    for (const Candidate& c : v4) {
        put_be(plain, c.ip, 4);
        put_be(plain, c.port, 2);
    }
    // Without IPv6 places not even a zero count is written: the reader takes such a byte for
    // malformed.
    if (!v6.empty()) {
        put_be(plain, v6.size(), 1);
        for (const Candidate& c : v6) {
            plain.insert(plain.end(), c.ip6, c.ip6 + sizeof c.ip6);
            put_be(plain, c.port, 2);
        }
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
    const size_t v6_at = FIXED + n * 6;
    // The count is read only if the body reaches past the IPv4 part, so even a false n of 255
    // reads nothing out of bounds.
    const size_t n6 = m.protocol >= 2 && plain.size() > v6_at ? get_be(p + v6_at, 1) : 0;
    // With n = 2 and n6 = 1: v6_at is 29 + 12 = 41, the whole 41 + 1 + 18 = 60.
    const size_t whole = n6 > 0 ? v6_at + 1 + n6 * 18 : v6_at;
    // The exact size is what lets the loops below read without further checks.
    if (kind < 1 || kind > 4 || playing > 1 || n > MAX_CANDIDATES || n6 > MAX_IPV6_CANDIDATES ||
        plain.size() != whole) {
        return OpenResult::malformed;
    }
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
    for (size_t i = 0; i < n6; ++i) {
        Candidate c;
        c.v6 = true;
        std::copy(p + v6_at + 1 + i * 18, p + v6_at + 1 + i * 18 + 16, c.ip6);
        c.port = static_cast<uint16_t>(get_be(p + v6_at + 1 + i * 18 + 16, 2));
        // An unusable address costs only itself, not the message.
        if (names_a_place(c)) {
            m.candidates.push_back(c);
        }
    }
    // Written only here, so a refused message leaves the caller's `out` as it was.
    out = m;
    return OpenResult::ok;
}
