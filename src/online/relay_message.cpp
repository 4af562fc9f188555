// The relayed batches. Layout: "PBR1", the 24-byte nonce, then the
// secretbox (under the relay's key) of: sender (8), sequence number (8),
// time (8), the number of datagrams (1) and each datagram's length (2) and
// bytes, all big-endian.
#include "relay_message.h"

#include "online_message.h"

#include <cstring>
#include <sodium.h>

// Packs batches of datagrams into sealed messages and lets each batch through once.
// derive_relay_keys must run first, as it yields the key for sealing and opening and the two
// topics. seal_relay writes and encrypts the body; open_relay decrypts it, walks the datagrams,
// then checks sender, time and sequence number in that order. The caller's RelayWindow links one
// opening to the next, and open_relay marks it only for a batch that passed all the other checks.
static const uint8_t MAGIC[4] = {'P', 'B', 'R', '1'};
static const size_t HEAD = sizeof MAGIC + crypto_secretbox_NONCEBYTES;
static const size_t FIXED = 8 + 8 + 8 + 1;
static const int WINDOW_BITS = 64;

// The relay's subkeys of the code's key (libsodium's key derivation): its
// own sealing key, and a keyed hash for each topic.
static const char KDF_CONTEXT[crypto_kdf_CONTEXTBYTES + 1] = "PBrelay1";
// Separate numbers give independent subkeys of the one master key; both games must use the same
// ones to share a key and topics.
static const uint64_t KEY_ID = 1, TOPIC_ID = 2;
static const size_t TOPIC_BYTES = 8;

// A hash of the way's text under the topic key, its 8 bytes written as 16 hex digits: 0xa7 becomes
// "a7", and a topic is 19 characters with its prefix.
static std::string topic_for(const uint8_t* topic_key, const char* way) {
    uint8_t hash[TOPIC_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const uint8_t*>(way), std::strlen(way),
                       topic_key, crypto_kdf_KEYBYTES);
    static const char* const HEX = "0123456789abcdef";
    std::string text = "pb/";
    for (uint8_t b : hash) {
        text += HEX[b >> 4];
        text += HEX[b & 15];
    }
    return text;
}

bool derive_relay_keys(const CodeKeys& code, RelayKeys& relay) {
    static_assert(CODE_KEY_BYTES == crypto_kdf_KEYBYTES, "the code's key is a master key");
    uint8_t topic_key[crypto_kdf_KEYBYTES];
    if (!sodium_ready() ||
        crypto_kdf_derive_from_key(relay.key, sizeof relay.key, KEY_ID, KDF_CONTEXT, code.key) !=
            0 ||
        crypto_kdf_derive_from_key(topic_key, sizeof topic_key, TOPIC_ID, KDF_CONTEXT, code.key) !=
            0) {
        return false;
    }
    relay.to_host = topic_for(topic_key, "to host");
    relay.to_joiner = topic_for(topic_key, "to joiner");
    sodium_memzero(topic_key, sizeof topic_key);
    return true;
}

// Head, tag and fixed fields take 69 bytes and each datagram 2 more, so the caller must keep
// datagrams and their lengths within 4027 bytes for open_relay to accept the message.
std::vector<uint8_t> seal_relay(const RelayKeys& keys, const RelayBatch& batch) {
    std::vector<uint8_t> plain;
    put_be(plain, batch.sender, 8);
    put_be(plain, batch.seq, 8);
    put_be(plain, batch.time_ms, 8);
    // Datagrams past the 64th are left out, with no sign to the caller.
    const size_t n = std::min(batch.datagrams.size(), MAX_RELAYED_DATAGRAMS);
    put_be(plain, n, 1);
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint8_t>& d = batch.datagrams[i];
        // The reader refuses the whole batch over a zero length, so a datagram must not be empty.
        put_be(plain, d.size(), 2);
        plain.insert(plain.end(), d.begin(), d.end());
    }
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    out.resize(HEAD + crypto_secretbox_MACBYTES + plain.size());
    uint8_t* nonce = out.data() + sizeof MAGIC;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + HEAD, plain.data(), plain.size(), nonce, keys.key);
    return out;
}

bool relay_seq_is_new(const RelayWindow& w, uint64_t seq) {
    if (!w.any || seq > w.highest) {
        return true;
    }
    // With 10 the highest, 7 is looked up in bit 2. A distance of 64 uses bit 63, the last there
    // is; from 65 on a number is refused unseen.
    if (seq == w.highest || w.highest - seq > WINDOW_BITS) {
        return false; // taken, or too old to tell
    }
    return !(w.below >> (w.highest - seq - 1) & 1);
}

void take_relay_seq(RelayWindow& w, uint64_t seq) {
    if (!w.any) {
        // The first number may be anything; those up to 64 below it can still be taken when they
        // arrive late.
        w = RelayWindow{seq, 0, true};
    } else if (seq > w.highest) {
        // From 10 to 13 the shift is 3: older marks move up three places and bit 2 now stands for
        // 10.
        const uint64_t shift = seq - w.highest;
        // The old highest becomes bit shift - 1.
        w.below = shift >= WINDOW_BITS ? 0 : (w.below << shift) | (uint64_t{1} << (shift - 1));
        // At exactly 64 the old highest is still just inside the window. It is set apart because
        // C++ leaves a shift of a 64-bit number by 64 undefined.
        if (shift == WINDOW_BITS) {
            w.below = uint64_t{1} << (WINDOW_BITS - 1);
        }
        w.highest = seq;
    } else if (seq < w.highest && w.highest - seq <= WINDOW_BITS) {
        w.below |= uint64_t{1} << (w.highest - seq - 1);
    }
}

RelayOpen open_relay(const RelayKeys& keys, const uint8_t* data, size_t size, uint64_t sender,
                     uint64_t now_ms, RelayWindow& window, RelayBatch& out) {
    if (!data || size < HEAD + crypto_secretbox_MACBYTES || size > MAX_RELAYED_BYTES ||
        std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        return RelayOpen::unsealable;
    }
    std::vector<uint8_t> plain(size - HEAD - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), data + HEAD, size - HEAD, data + sizeof MAGIC,
                                   keys.key) != 0) {
        return RelayOpen::unsealable;
    }
    if (plain.size() < FIXED) {
        return RelayOpen::malformed;
    }
    const uint8_t* p = plain.data();
    RelayBatch b;
    b.sender = get_be(p, 8);
    b.seq = get_be(p + 8, 8);
    b.time_ms = get_be(p + 16, 8);
    const size_t n = get_be(p + 24, 1);
    if (n > MAX_RELAYED_DATAGRAMS) {
        return RelayOpen::malformed;
    }
    size_t at = FIXED;
    for (size_t i = 0; i < n; ++i) {
        if (at + 2 > plain.size()) {
            return RelayOpen::malformed;
        }
        const size_t len = get_be(p + at, 2);
        at += 2;
        // The length is checked against what is left before the bytes are copied, so a false
        // length cannot read past the body.
        if (len == 0 || at + len > plain.size()) {
            return RelayOpen::malformed;
        }
        b.datagrams.emplace_back(p + at, p + at + len);
        at += len;
    }
    if (at != plain.size()) {
        return RelayOpen::malformed;
    }
    // None of these refusals marks the window, so a foreign or stale batch cannot raise the
    // highest number and shut out genuine ones.
    if (b.sender != sender) {
        return RelayOpen::foreign;
    }
    if (!is_fresh(b.time_ms, now_ms)) {
        return RelayOpen::stale;
    }
    if (!relay_seq_is_new(window, b.seq)) {
        return RelayOpen::repeated;
    }
    take_relay_seq(window, b.seq);
    out = std::move(b);
    return RelayOpen::ok;
}
