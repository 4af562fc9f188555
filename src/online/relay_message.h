#pragma once

// The match's datagrams carried through the broker where no direct path
// opens: a few at a time in one message, sealed with a key of the relay's
// own (derived from the code's key: a message of the meeting can never be
// taken for one of the relay, nor the other way), with a fresh nonce, the
// sender's number, its time and a sequence number of its own. The broker
// is anyone's: a stranger may read, republish and flood the topics. So the
// reader takes each message once (a sliding window over the sequence
// numbers: the guard of the meeting's messages, 256 nonces against 60 s,
// would let a copy through after five seconds at this rate), and only
// from the other side, fresh; everything else is dropped.
#include "match_code.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t MAX_RELAYED_BYTES = 4096; // a larger message is nobody's
inline constexpr size_t MAX_RELAYED_DATAGRAMS = 64;

// What the code gives the relay: its key and its two topics, one each way,
// which tell a stranger nothing of the code or of the meeting's topic.
struct RelayKeys {
    uint8_t key[CODE_KEY_BYTES] = {};
    std::string to_host, to_joiner;
};
bool derive_relay_keys(const CodeKeys& code, RelayKeys& relay);

struct RelayBatch {
    uint64_t sender = 0;
    uint64_t seq = 0;
    uint64_t time_ms = 0;
    std::vector<std::vector<uint8_t>> datagrams;
};

std::vector<uint8_t> seal_relay(const RelayKeys& keys, const RelayBatch& batch);

// The sequence numbers taken from one sender: the highest, and which of
// the 64 below it came.
struct RelayWindow {
    uint64_t highest = 0;
    uint64_t below = 0; // bit i: highest - 1 - i taken
    bool any = false;
};

enum class RelayOpen { ok, unsealable, malformed, foreign, stale, repeated };

// Opens one message as it came from the broker, at our time now_ms: ok
// only for a batch from `sender` whose number is new to the window (which
// it then takes).
RelayOpen open_relay(const RelayKeys& keys, const uint8_t* data, size_t size, uint64_t sender,
                     uint64_t now_ms, RelayWindow& window, RelayBatch& out);

// Whether a sequence number is new to the window; taking it marks it.
bool relay_seq_is_new(const RelayWindow& window, uint64_t seq);
void take_relay_seq(RelayWindow& window, uint64_t seq);
