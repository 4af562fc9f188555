// The pool's messages. A seek: "PBQ1", protocol (2), rules (1), level
// (2), range (2), waited (2), time (8), the id (32), the number of echoes
// (1) and each one (4), then the Ed25519 signature (64) of all before it.
// A note: "PBQ2", the sender's id (32), a nonce (24), and the box from the
// sender's key to the addressee's (both turned to X25519) of: kind (1),
// the addressee's id (32), time (8), the code's length (1) and the code.
// All numbers big-endian.
#include "seek_message.h"

#include "match_code.h"
#include "online_message.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>

// Turns seeks and notes into bytes and back, and names the topics they travel on. Writers append
// fields in a fixed order and readers pick them up at fixed offsets, so a change of layout must be
// made in both and in the size constants. A seek is readable by all and signed, while a note is
// boxed for one addressee. Readers check the layout first, then the cryptography, then the values
// and the time, and fill their output only when everything passed. libsodium must be ready before
// keys are made or used, which making a search's keys sees to.
static const uint8_t SEEK_MAGIC[4] = {'P', 'B', 'Q', '1'};
static const uint8_t NOTE_MAGIC[4] = {'P', 'B', 'Q', '2'};
// 55 bytes, up to and including the count of echoes. The single byte between waited and time holds
// the flags.
static const size_t SEEK_FIXED = 4 + 2 + 1 + 2 + 2 + 2 + 1 + 8 + 32 + 1;
static const size_t SIGNATURE = crypto_sign_BYTES;
static const size_t NOTE_HEAD = 4 + 32 + crypto_box_NONCEBYTES;
static const size_t NOTE_PLAIN_FIXED = 1 + 32 + 8 + 1;
static const size_t MOST_CODE = 16;

static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64);
// The header spells its limits out as plain numbers; these checks stop the build when they and the
// layout here drift apart.
static_assert(SEEK_MAX_BYTES == SEEK_FIXED + 4 * ECHOES + SIGNATURE);
static_assert(NOTE_MAX_BYTES == NOTE_HEAD + crypto_box_MACBYTES + NOTE_PLAIN_FIXED + MOST_CODE);

// Big-endian, so an id that starts 01 02 03 04 gives 0x01020304. Two ids can share a prefix, so it
// hints at a seek but does not prove which one.
uint32_t id_prefix(const SeekId& id) {
    return static_cast<uint32_t>(get_be(id.data(), 4));
}

bool new_search_keys(SearchKeys& keys) {
    if (!sodium_ready()) {
        return false;
    }
    crypto_sign_keypair(keys.id.data(), keys.secret.data());
    return true;
}

std::vector<uint8_t> write_seek(const SearchKeys& keys, const Seek& seek) {
    std::vector<uint8_t> out(SEEK_MAGIC, SEEK_MAGIC + 4);
    put_be(out, seek.protocol, 2);
    out.push_back(seek.rules);
    put_be(out, seek.level, 2);
    put_be(out, seek.range, 2);
    put_be(out, seek.waited_s, 2);
    // Bit 0 is inviting and bit 1 withdrawn, so 3 is the highest value read_seek accepts.
    out.push_back(static_cast<uint8_t>((seek.inviting ? 1 : 0) | (seek.withdrawn ? 2 : 0)));
    put_be(out, seek.time_ms, 8);
    // The id comes from the keys, not from seek.id, so it matches the key that signs below.
    out.insert(out.end(), keys.id.begin(), keys.id.end());
    // Echoes past the limit are dropped, and the count written is the one after the cut, as the
    // reader derives the exact size from it.
    const size_t echoes = std::min<size_t>(seek.echoes.size(), ECHOES);
    out.push_back(static_cast<uint8_t>(echoes));
    for (size_t i = 0; i < echoes; ++i) {
        put_be(out, seek.echoes[i], 4);
    }
    uint8_t signature[SIGNATURE];
    crypto_sign_detached(signature, nullptr, out.data(), out.size(), keys.secret.data());
    out.insert(out.end(), signature, signature + SIGNATURE);
    return out;
}

SeekRead read_seek(const uint8_t* data, size_t size, uint64_t now_ms, Seek& out) {
    if (!data || size < SEEK_FIXED + SIGNATURE || size > SEEK_MAX_BYTES ||
        std::memcmp(data, SEEK_MAGIC, 4) != 0) {
        return SeekRead::malformed;
    }
    // The count is the byte at offset 54. The size must fit it exactly, so three echoes mean 55 +
    // 12 + 64 = 131 bytes; this also keeps the later echo loop inside the data.
    const size_t echoes = data[SEEK_FIXED - 1];
    if (echoes > ECHOES || size != SEEK_FIXED + 4 * echoes + SIGNATURE) {
        return SeekRead::malformed;
    }
    if (!sodium_ready()) {
        return SeekRead::unsigned_;
    }
    const size_t signed_bytes = size - SIGNATURE;
    // The id lies just before the count, at offsets 22 to 53. It is itself the public key the
    // signature is checked with.
    const uint8_t* id = data + SEEK_FIXED - 1 - 32;
    if (crypto_sign_verify_detached(data + signed_bytes, data, signed_bytes, id) != 0) {
        return SeekRead::unsigned_;
    }
    Seek s;
    s.protocol = static_cast<uint16_t>(get_be(data + 4, 2));
    s.rules = data[6];
    s.level = static_cast<uint16_t>(get_be(data + 7, 2));
    s.range = static_cast<uint16_t>(get_be(data + 9, 2));
    s.waited_s = static_cast<uint16_t>(get_be(data + 11, 2));
    const uint8_t flags = data[13];
    s.inviting = flags & 1;
    s.withdrawn = flags & 2;
    s.time_ms = get_be(data + 14, 8);
    std::memcpy(s.id.data(), id, 32);
    for (size_t i = 0; i < echoes; ++i) {
        s.echoes.push_back(static_cast<uint32_t>(get_be(data + SEEK_FIXED + 4 * i, 4)));
    }
    // Tested before the ranges, so a seek of another protocol is reported as foreign and not
    // judged by this one's limits.
    if (s.protocol != QUICK_PROTOCOL) {
        return SeekRead::foreign;
    }
    if (s.rules > 1 || s.level > LEVEL_TOP || s.range > ANY_LEVEL || s.waited_s > MOST_WAITED_S ||
        flags > 3) {
        return SeekRead::impossible;
    }
    // Adding to each side, not subtracting, keeps the unsigned times from wrapping below zero. A
    // difference of exactly 10000 ms still passes.
    if (s.time_ms + SEEK_FRESH_MS < now_ms || s.time_ms > now_ms + SEEK_FRESH_MS) {
        return SeekRead::stale;
    }
    out = s;
    return SeekRead::ok;
}

// The X25519 keys of an Ed25519 id and its search's secret.
static bool box_keys(const SeekId& id, uint8_t pk[crypto_box_PUBLICKEYBYTES]) {
    // Fails when the id's bytes are no usable Ed25519 point, which can happen because ids arrive
    // from the network.
    return crypto_sign_ed25519_pk_to_curve25519(pk, id.data()) == 0;
}

// Returns an empty vector when a key cannot be converted or the box fails, so the caller must
// check before publishing.
std::vector<uint8_t> write_note(const SearchKeys& from, const SeekNote& note) {
    std::vector<uint8_t> plain;
    plain.push_back(static_cast<uint8_t>(note.kind));
    plain.insert(plain.end(), note.to.begin(), note.to.end());
    put_be(plain, note.time_ms, 8);
    const size_t code = std::min(note.code.size(), MOST_CODE);
    plain.push_back(static_cast<uint8_t>(code));
    plain.insert(plain.end(), note.code.begin(), note.code.begin() + static_cast<long>(code));
    uint8_t to_pk[crypto_box_PUBLICKEYBYTES], my_sk[crypto_box_SECRETKEYBYTES];
    if (!sodium_ready() || !box_keys(note.to, to_pk) ||
        crypto_sign_ed25519_sk_to_curve25519(my_sk, from.secret.data()) != 0) {
        return {};
    }
    std::vector<uint8_t> out(NOTE_MAGIC, NOTE_MAGIC + 4);
    out.insert(out.end(), from.id.begin(), from.id.end());
    // Makes room for nonce, tag and box, which are then filled in place. The nonce pointer is
    // taken only afterwards, since resizing may move the buffer.
    out.resize(NOTE_HEAD + crypto_box_MACBYTES + plain.size());
    uint8_t* nonce = out.data() + 4 + 32;
    // Notes between the same two searches share one key, so each needs a nonce of its own.
    randombytes_buf(nonce, crypto_box_NONCEBYTES);
    const int boxed =
        crypto_box_easy(out.data() + NOTE_HEAD, plain.data(), plain.size(), nonce, to_pk, my_sk);
    sodium_memzero(my_sk, sizeof my_sk);
    return boxed == 0 ? out : std::vector<uint8_t>{};
}

NoteRead read_note(const SearchKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                   SeekNote& out) {
    if (!data || size < NOTE_HEAD + crypto_box_MACBYTES + NOTE_PLAIN_FIXED ||
        size > NOTE_MAX_BYTES || std::memcmp(data, NOTE_MAGIC, 4) != 0) {
        return NoteRead::malformed;
    }
    SeekNote n;
    std::memcpy(n.from.data(), data + 4, 32);
    uint8_t from_pk[crypto_box_PUBLICKEYBYTES], my_sk[crypto_box_SECRETKEYBYTES];
    if (!sodium_ready() || !box_keys(n.from, from_pk) ||
        crypto_sign_ed25519_sk_to_curve25519(my_sk, keys.secret.data()) != 0) {
        return NoteRead::unopenable;
    }
    // The size check above leaves at least 42 bytes here, so the kind at 0 and the code's length
    // at 41 can be read.
    std::vector<uint8_t> plain(size - NOTE_HEAD - crypto_box_MACBYTES);
    const int opened = crypto_box_open_easy(plain.data(), data + NOTE_HEAD, size - NOTE_HEAD,
                                            data + 4 + 32, from_pk, my_sk);
    sodium_memzero(my_sk, sizeof my_sk);
    if (opened != 0) {
        return NoteRead::unopenable;
    }
    const uint8_t kind = plain[0];
    const size_t code = plain[NOTE_PLAIN_FIXED - 1];
    if (kind < 1 || kind > 4 || code > MOST_CODE || plain.size() != NOTE_PLAIN_FIXED + code) {
        return NoteRead::malformed;
    }
    n.kind = static_cast<NoteKind>(kind);
    std::memcpy(n.to.data(), plain.data() + 1, 32);
    n.time_ms = get_be(plain.data() + 33, 8);
    n.code.assign(reinterpret_cast<const char*>(plain.data()) + NOTE_PLAIN_FIXED, code);
    // The key of a box is the same in both directions, so a note of ours sent back under the
    // addressee's id would open too. The addressee inside the box tells them apart.
    if (n.to != keys.id) {
        return NoteRead::not_ours;
    }
    // Only these kinds must carry a match code, and it must already be in the form read_match_code
    // gives, so that both sides hold the same string.
    if (n.kind == NoteKind::invite || n.kind == NoteKind::accept) {
        std::string read;
        size_t broker = 0;
        if (!read_match_code(n.code, read, broker) || read != n.code) {
            return NoteRead::malformed;
        }
    }
    if (n.time_ms + SEEK_FRESH_MS < now_ms || n.time_ms > now_ms + SEEK_FRESH_MS) {
        return NoteRead::stale;
    }
    out = n;
    return NoteRead::ok;
}

static std::string hex(const uint8_t* p, size_t n) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += DIGITS[p[i] >> 4];
        s += DIGITS[p[i] & 15];
    }
    return s;
}

// Both sides must pass the same names in the same order to meet. Any rules value but 1 leads to
// the classic pool.
std::string pool_topic(uint8_t rules, const std::string& brokers) {
    uint8_t list[8];
    crypto_generichash(list, sizeof list, reinterpret_cast<const uint8_t*>(brokers.data()),
                       brokers.size(), nullptr, 0);
    return std::string("paddleball/quick/1/pool/") + (rules == 1 ? "arcade/" : "classic/") +
           hex(list, sizeof list);
}

std::string note_topic(const SeekId& id) {
    return "paddleball/quick/1/note/" + hex(id.data(), id.size());
}
