#pragma once

// What two games say to each other over the network, as plain bytes: the
// greeting that compares their rules, the inputs of each tick and the hold
// of an inactive window. Nothing here touches a socket; every message read
// is checked in every byte before anything of it is used.
//
// The layout (all numbers little-endian), the first byte the message's kind:
//   hello   "PBNP", the protocol's version (2 bytes), the game's version (1
//           byte of length, at most 32, then the text), the six image sizes
//           the rules read (2 bytes each), and for a game of the arcade
//           rules a last byte, 1, or 2 for a joining game that plays by
//           the host's rules, whichever they are (a classic game's
//           greeting ends before it, as before there were other rules).
//   inputs  the sender's ticks run (4 bytes), how many of the receiver's
//           inputs the sender holds (4), how far the sender sees itself
//           ahead of the receiver in ticks (1, signed), a tick whose state
//           both have confirmed and its hash (4 + 4), the first tick of the
//           inputs that follow (4), their count (1, 1 to NET_MAX_INPUTS),
//           then one input in each half byte, the first in the low half:
//           up, down and serve in its three low bits, the fourth clear.
//   hold    1 when the sender's window is inactive and the match held, 0
//           when it plays again.
//   start   nothing more: the joining game's window is open, its first
//           tick runs now (or, after a won match, the rematch's).
//   rematch after a won match, on the result screen of the front end: 1
//           when the sender has chosen a rematch, 0 while it has not (sent
//           again every moment, so that its silence is not a cut).
#include "match.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t NET_PROTOCOL = 1;
inline constexpr int NET_MAX_INPUTS = 64;
inline constexpr size_t NET_MAX_VERSION = 32;
inline constexpr size_t NET_MAX_MESSAGE = 64; // no message is longer

enum class NetKind : uint8_t { hello = 1, inputs = 2, hold = 3, start = 4, rematch = 5 };

struct NetHello {
    uint16_t protocol = NET_PROTOCOL;
    std::string game_version;
    RuleSizes sizes{};
    Rules rules = Rules::classic;
    bool follows_host = false; // a joining game: the host's rules, whichever (rules unused)
};

struct NetInputs {
    uint32_t ticks_run = 0;
    uint32_t holds_of_yours = 0;
    int8_t ahead = 0;
    uint32_t confirmed_tick = 0;
    uint32_t confirmed_hash = 0;
    uint32_t first = 0;
    int count = 0;
    uint8_t bits[NET_MAX_INPUTS] = {};
};

// A player's three controls in three bits (up 1, down 2, serve 4).
uint8_t input_bits(const PlayerInput& in);
PlayerInput input_of_bits(uint8_t bits);

std::vector<uint8_t> encode_hello(const NetHello& hello);
std::vector<uint8_t> encode_inputs(const NetInputs& inputs);
std::vector<uint8_t> encode_hold(bool held);
std::vector<uint8_t> encode_start();
std::vector<uint8_t> encode_rematch(bool wanted);

// The message's kind, or 0 for bytes that are not a whole, valid message.
// Each decoder is true only for a message of its kind, valid in every byte.
uint8_t message_kind(const uint8_t* data, size_t size);
bool decode_hello(const uint8_t* data, size_t size, NetHello& hello);
bool decode_inputs(const uint8_t* data, size_t size, NetInputs& inputs);
bool decode_hold(const uint8_t* data, size_t size, bool& held);
bool decode_start(const uint8_t* data, size_t size);
bool decode_rematch(const uint8_t* data, size_t size, bool& wanted);

// What differs between two games' greetings, in words for the players
// (without Polish letters: the library's font shows them on the screen), or
// empty when they play by the same rules.
std::string hello_difference(const NetHello& mine, const NetHello& theirs);
