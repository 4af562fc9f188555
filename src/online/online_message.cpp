// The sealed messages. Layout: "PBO1", the 24-byte nonce, then the
// secretbox of: kind (1), time (8), sender (8), to (8), playing (1),
// protocol (2), the number of candidates (1) and each candidate's IPv4
// address (4) and port (2), all big-endian.
#include "online_message.h"

#include <arpa/inet.h>
#include <cstring>
#include <sodium.h>

static const uint8_t MAGIC[4] = {'P', 'B', 'O', '1'};
static const size_t HEAD = sizeof MAGIC + crypto_secretbox_NONCEBYTES;
static const size_t FIXED = 1 + 8 + 8 + 8 + 1 + 2 + 1;
static const size_t SEEN_KEPT = 256;

std::string candidate_text(const Candidate& c) {
    in_addr a{};
    a.s_addr = htonl(c.ip);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(c.port);
}

static void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

static uint64_t get(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

std::vector<uint8_t> seal_online(const CodeKeys& keys, const OnlineMessage& m) {
    std::vector<uint8_t> plain;
    put(plain, static_cast<uint8_t>(m.kind), 1);
    put(plain, m.time_ms, 8);
    put(plain, m.sender, 8);
    put(plain, m.to, 8);
    put(plain, m.playing ? 1 : 0, 1);
    put(plain, m.protocol, 2);
    const size_t n = m.candidates.size() < MAX_CANDIDATES ? m.candidates.size() : MAX_CANDIDATES;
    put(plain, n, 1);
    for (size_t i = 0; i < n; ++i) {
        put(plain, m.candidates[i].ip, 4);
        put(plain, m.candidates[i].port, 2);
    }
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    out.resize(HEAD + crypto_secretbox_MACBYTES + plain.size());
    uint8_t* nonce = out.data() + sizeof MAGIC;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + HEAD, plain.data(), plain.size(), nonce, keys.key);
    return out;
}

OpenResult open_online(const CodeKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                       SeenNonces& seen, OnlineMessage& out) {
    if (!data || size < HEAD + crypto_secretbox_MACBYTES + FIXED || size > MAX_SEALED_BYTES ||
        std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        return OpenResult::unsealable;
    }
    const uint8_t* nonce = data + sizeof MAGIC;
    std::vector<uint8_t> plain(size - HEAD - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), data + HEAD, size - HEAD, nonce, keys.key) != 0) {
        return OpenResult::unsealable;
    }
    const std::string nonce_text(reinterpret_cast<const char*>(nonce), crypto_secretbox_NONCEBYTES);
    for (const std::string& s : seen.recent) {
        if (s == nonce_text) {
            return OpenResult::repeated;
        }
    }
    const uint8_t* p = plain.data();
    OnlineMessage m;
    const uint64_t kind = get(p, 1);
    m.time_ms = get(p + 1, 8);
    m.sender = get(p + 9, 8);
    m.to = get(p + 17, 8);
    const uint64_t playing = get(p + 25, 1);
    m.protocol = static_cast<uint16_t>(get(p + 26, 2));
    const size_t n = get(p + 28, 1);
    if (kind < 1 || kind > 4 || playing > 1 || n > MAX_CANDIDATES ||
        plain.size() != FIXED + n * 6) {
        return OpenResult::malformed;
    }
    const uint64_t gap = m.time_ms > now_ms ? m.time_ms - now_ms : now_ms - m.time_ms;
    if (gap > FRESH_MS) {
        return OpenResult::stale;
    }
    m.kind = static_cast<OnlineKind>(kind);
    m.playing = playing == 1;
    for (size_t i = 0; i < n; ++i) {
        Candidate c;
        c.ip = static_cast<uint32_t>(get(p + FIXED + i * 6, 4));
        c.port = static_cast<uint16_t>(get(p + FIXED + i * 6 + 4, 2));
        m.candidates.push_back(c);
    }
    seen.recent.push_back(nonce_text);
    if (seen.recent.size() > SEEN_KEPT) {
        seen.recent.pop_front();
    }
    out = m;
    return OpenResult::ok;
}
