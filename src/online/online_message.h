#pragma once

// What the two games say through the broker, sealed with the code's key:
// anyone may read the broker's topics, so every message is authenticated
// encryption (libsodium's secretbox) with a fresh nonce, and carries its
// time and its sender. Stale, repeated, foreign and damaged ones are
// dropped by the reader; what it lets through is one of three bodies.
#include "match_code.h"
#include "net_link.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

inline constexpr size_t MAX_SEALED_BYTES = 1024; // a larger message is nobody's
inline constexpr int MAX_CANDIDATES = 8;
inline constexpr uint64_t FRESH_MS = 60000; // a message's time within this of ours

// The meeting's own protocol: 1 knew IPv4 places alone; 2 names IPv6
// places too, after the IPv4 ones, where the other side speaks 2 (so that
// a game of before reads every message of a game of now as it always did).
inline constexpr uint16_t MEETING_PROTOCOL = 2;
inline constexpr int MAX_IPV6_CANDIDATES = 4;

// An address the other side may be reached at, IPv4 or IPv6, and its port.
using Candidate = LinkAddress;
inline bool operator==(const Candidate& a, const Candidate& b) {
    return same_place(a, b);
}

enum class OnlineKind : uint8_t {
    offer = 1,  // the host's, retained: waiting or playing, and where it is
    join = 2,   // a joining game's: where it is
    accept = 3, // the host's answer to one joining game: go, here I am
    refuse = 4  // the host's answer to any other: the code is in a match
};

struct OnlineMessage {
    OnlineKind kind = OnlineKind::offer;
    uint64_t time_ms = 0; // the sender's clock, ms since 1970
    uint64_t sender = 0;  // a number each game draws for itself
    uint64_t to = 0;      // accept and refuse: the joining game meant
    bool playing = false; // offer: the code is in a match
    uint16_t protocol = 0;
    std::vector<Candidate> candidates;
};

std::vector<uint8_t> seal_online(const CodeKeys& keys, const OnlineMessage& m);

// The nonces of the messages taken lately: one seen again is a replay.
struct SeenNonces {
    std::deque<std::string> recent;
};

enum class OpenResult { ok, unsealable, stale, repeated, malformed };

// Opens and reads one message as it came from the broker, at our time
// now_ms.
OpenResult open_online(const CodeKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                       SeenNonces& seen, OnlineMessage& out);

// The envelope every sealed message shares, whatever its body: its four
// magic bytes, a fresh nonce and the secretbox of the body. open_bytes
// refuses what is larger than `most`, not sealed with the key, or seen
// lately; the body's own reader checks the rest.
std::vector<uint8_t> seal_bytes(const CodeKeys& keys, const uint8_t magic[4],
                                const std::vector<uint8_t>& plain);
OpenResult open_bytes(const CodeKeys& keys, const uint8_t magic[4], const uint8_t* data,
                      size_t size, size_t most, SeenNonces& seen, std::vector<uint8_t>& plain);
// Our time, as every sealed message carries it: ms since 1970.
uint64_t wall_ms();
// A sender's time within FRESH_MS of ours.
bool is_fresh(uint64_t time_ms, uint64_t now_ms);
// Big-endian numbers of `bytes` bytes, as every body writes them.
void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes);
uint64_t get_be(const uint8_t* p, int bytes);
