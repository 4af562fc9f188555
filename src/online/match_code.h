#pragma once

// A match code: what one player reads to the other to meet across the
// internet. Ten characters of an alphabet with no two alike to the eye (no
// 0 and O, no 1 and I), 50 bits of randomness, grouped for reading aloud:
// K7QM-2XRP-H4. Everything the two games say through the broker is hidden
// under keys derived from it, at the cost of Argon2id per guess.
#include <cstdint>
#include <string>

inline constexpr int CODE_CHARS = 10;
inline constexpr size_t CODE_KEY_BYTES = 32;

// A new code, from the system's randomness.
std::string new_match_code();

// The broker a code is on: a code on the list's first broker is the ten
// characters alone, as codes were before the list; one on another broker
// carries its place in the list (2 to 9) as an eleventh, after a dash:
// K7QM-2XRP-H4-2. The keys come from the ten alone.
inline constexpr size_t CODE_UNKNOWN_BROKER = static_cast<size_t>(-1);
std::string code_on_broker(const std::string& code, size_t place);

// A code as a player may type or paste it (any case, dashes and spaces
// anywhere): its ten characters grouped, and the place of its broker in
// the list (0 for the first; CODE_UNKNOWN_BROKER for an eleventh sign
// that is no place); false when it is not a code.
bool read_match_code(const std::string& typed, std::string& code, size_t& broker);

// What the code gives both sides: the broker topic (hex), the key that
// seals every message, and the token the joining side's connection
// carries.
struct CodeKeys {
    std::string topic;
    uint8_t key[CODE_KEY_BYTES] = {};
    uint32_t token = 0;
};

// libsodium's password hashing, Argon2id at its interactive limits (64 MiB,
// a fraction of a second); false when libsodium cannot start or the memory
// is not there.
bool derive_code_keys(const std::string& code, CodeKeys& keys);

// libsodium started once; false when it cannot be.
bool sodium_ready();
