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

// A code as a player may type or paste it (any case, dashes and spaces
// anywhere) in its grouped form; false when it is not one.
bool read_match_code(const std::string& typed, std::string& code);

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
