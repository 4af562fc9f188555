#pragma once

// What a game looking for a stranger to play says on the brokers' public
// pool, and what two such games say to each other. Anyone may publish on
// the pool, so a seek is signed with its search's own key (its id is that
// key: nobody can seek in another's name), and what one seeker says to
// another is boxed between their two keys (authenticated encryption, as
// only the two can open and only the sender can have sent it). A seek
// holds no address and no name: a level, a time and a key.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t QUICK_PROTOCOL = 1;
inline constexpr int LEVEL_TOP = 1000;           // levels run from 0 to this
inline constexpr uint16_t ANY_LEVEL = 1001;      // a range that takes anyone
inline constexpr int ECHOES = 16;                // the seeks a seek says it hears
inline constexpr uint64_t SEEK_FRESH_MS = 10000; // a seek's time within this of ours
inline constexpr uint16_t MOST_WAITED_S =
    12 * 3600; // a seek that says it waited longer is nobody's

// A search's id: its Ed25519 public key. Ids compare as bytes.
using SeekId = std::array<uint8_t, 32>;
// The first 4 bytes of an id, as a seek's echoes name the seeks it hears.
uint32_t id_prefix(const SeekId& id);

// A search's keys, made for it and dropped with it.
struct SearchKeys {
    SeekId id{};                      // the public key
    std::array<uint8_t, 64> secret{}; // the signing key
};
// New keys, false where libsodium cannot start.
bool new_search_keys(SearchKeys& keys);

struct Seek {
    SeekId id{};
    uint16_t protocol = QUICK_PROTOCOL; // the meeting it would use
    uint8_t rules = 0;                  // 0 classic, 1 arcade
    uint16_t level = 500;               // 0 to LEVEL_TOP
    uint16_t range = 100;               // the levels it takes either side, or ANY_LEVEL
    uint16_t waited_s = 0;              // how long it has sought
    bool inviting = false;              // it has an invitation out: it would answer busy
    bool withdrawn = false;             // its last: it has found its match, or stopped
    uint64_t time_ms = 0;               // its clock, ms since 1970
    // Id prefixes of seeks it hears, at most ECHOES; in a withdrawn seek,
    // the one it agreed a match with (none when it stopped).
    std::vector<uint32_t> echoes;
};

// The seek's bytes, signed with its search's key (whose id it carries).
std::vector<uint8_t> write_seek(const SearchKeys& keys, const Seek& seek);

enum class SeekRead { ok, malformed, unsigned_, foreign, impossible, stale };
// One seek as it came from a broker, at our time now_ms: its layout, its
// signature by its own id, its protocol, its values, its time.
SeekRead read_seek(const uint8_t* data, size_t size, uint64_t now_ms, Seek& out);
inline constexpr size_t SEEK_MAX_BYTES = 4 + 2 + 1 + 2 + 2 + 2 + 1 + 8 + 32 + 1 + 4 * ECHOES + 64;

// What one seeker says to another: an invitation to a match by a new
// code, its acceptance, or that the sender has moved on ("gone") or has
// an invitation of its own out ("busy").
enum class NoteKind : uint8_t { invite = 1, accept = 2, gone = 3, busy = 4 };
struct SeekNote {
    NoteKind kind = NoteKind::invite;
    SeekId from{}, to{};
    std::string code; // the match's code, as read_match_code gives it
    uint64_t time_ms = 0;
};

// The note's bytes, boxed from `from` (our keys) to its `to`.
std::vector<uint8_t> write_note(const SearchKeys& from, const SeekNote& note);

enum class NoteRead { ok, malformed, unopenable, not_ours, stale };
// One note from a broker, for us (keys): its layout, its box between its
// sender's id and ours, and its time.
NoteRead read_note(const SearchKeys& keys, const uint8_t* data, size_t size, uint64_t now_ms,
                   SeekNote& out);
inline constexpr size_t NOTE_MAX_BYTES = 4 + 32 + 24 + 16 + 1 + 32 + 8 + 1 + 16;

// The pool's topic for a set of rules on a list of brokers (two games
// with different lists are in different pools), and a seeker's own topic
// for the notes meant for it.
std::string pool_topic(uint8_t rules, const std::string& brokers);
std::string note_topic(const SeekId& id);
