#pragma once

// The replay file: what the rules read, tick by tick, so that a match can be
// played again exactly. Plain bytes in, plain bytes out; nothing here opens
// a file or runs the rules.
//
// The layout (all numbers little-endian):
//   header   "PBRP", format version (1 byte), the game's version (1 byte of
//            length, then the text), the six image sizes the rules read
//            (2 bytes each), for each side its kind, level and seed (1 + 1
//            + 8 bytes) and, from format 2 on, what an automatic computer
//            started from (the misses and flights it knew of the person, 2
//            bytes each; 0 and 0 for a new player or another level), from
//            format 3 on the rules (1 byte: 1 arcade; a classic match is
//            written in format 2, as before there were others), from
//            format 4 on (arcade) for each side how far auto knew the person
//            to reach (their reaction in tenths of a tick, 2 bytes, and of
//            how many, 1; then for each speed from 5 to 12 the pixels, 2,
//            and the flights, 1; all 0 for a new player or another level),
//            a CRC-32 of the header's bytes before it.
//   blocks   each: its type (1 byte), its length (a varint), its bytes and
//            a CRC-32 of the type, length and bytes.
//     segment  500 ticks: the changes of the controls within them and a
//              hash of the state after its last tick (4 bytes). The last
//              segment may be short: a block of its own type, its ticks (a
//              varint, 1 to 499) first. A change is one byte: the ticks since the
//              last change or the segment's start (4 bits; 15 means 15 plus
//              a varint that follows), the player (1 bit), that player's
//              up, down and serve (3 bits). Controls start released.
//     end      the match's ticks (4 bytes), the winner (1 byte, 0 when the
//              match was left unfinished), both scores (1 byte each).
// Every segment is written and flushed as it completes, so a game that ends
// by a crash leaves a recording that plays up to its last whole segment.
#include "match.h"
#include "reach_learning.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The newest format read; 1 (without what auto started from), 2 (classic
// rules) and 3 (arcade, without the reach) are read too.
inline constexpr uint8_t REPLAY_FORMAT = 4;
inline constexpr uint8_t REPLAY_CLASSIC_FORMAT = 2;
inline constexpr int REPLAY_SEGMENT_TICKS = 500; // 5 s: the state is checked this often
inline constexpr size_t REPLAY_MAX_BYTES = 16 << 20;

enum class SideKind : uint8_t { person = 0, computer = 1, remote = 2 };

struct ReplaySide {
    SideKind kind = SideKind::person;
    uint8_t level = 0; // the computer's, as the option names it (easy 0, normal 1, ...)
    uint64_t seed = 0;
    uint16_t learnt_misses = 0, learnt_flights = 0; // what auto started from
    ReachLearnt learnt_reach{};                     // and by the arcade rules how far they reached
};

struct ReplayHeader {
    std::string game_version;
    Rules rules = Rules::classic;
    RuleSizes sizes{};
    ReplaySide sides[2];
};

// Writing: bytes to append to the file come out of each call.
struct ReplayWriter {
    std::vector<uint8_t> events; // of the segment being filled
    int segment_ticks = 0;
    int last_change_tick = 0; // within the segment
    uint8_t controls[2] = {0, 0};
    uint32_t ticks = 0;
};

void start_replay(ReplayWriter& writer, const ReplayHeader& header, std::vector<uint8_t>& out);
// One tick: the controls the rules read and the state after it.
void add_replay_tick(ReplayWriter& writer, const PlayerInput seen[2], const MatchState& after,
                     std::vector<uint8_t>& out);
// The last ticks and the end block, for a match won (winner 1 or 2) or left.
void end_replay(ReplayWriter& writer, const MatchState& last, int winner,
                std::vector<uint8_t>& out);

// Reading. The file's bytes are kept as they are and walked as they are
// played: nothing is allocated for the ticks themselves, so a small file
// cannot ask for much memory.
struct ReplaySegment {
    uint32_t first_tick;
    int ticks;
    uint32_t hash;
    size_t events_begin, events_end; // in Replay::bytes
};

struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> bytes;
    std::vector<ReplaySegment> segments;
    uint32_t ticks = 0;
    bool finished = false; // the end block is there
    int winner = 0, score1 = 0, score2 = 0;
};

enum class ReplayProblem { none, empty, not_a_replay, later_format, damaged };

// Checks every byte of it; on a problem, why gives the detail.
ReplayProblem parse_replay(std::vector<uint8_t> bytes, Replay& replay, std::string& why);

// Playing it, tick by tick.
struct ReplayCursor {
    const Replay* replay = nullptr;
    size_t segment = 0;
    int tick = 0;         // ticks played of the segment
    size_t at = 0;        // the next change not yet read, in Replay::bytes
    bool pending = false; // a change read and not yet due
    int pending_tick = 0;
    uint8_t pending_change = 0;
    int last_change_tick = 0;
    uint8_t controls[2] = {0, 0};
};

void start_cursor(ReplayCursor& cursor, const Replay& replay);
// The controls of the next tick; false when the recording has no more.
bool next_replay_tick(ReplayCursor& cursor, PlayerInput out[2]);
// After a tick: whether it was the last of a segment, whose hash is given.
bool segment_ended(const ReplayCursor& cursor, uint32_t& hash);

uint32_t crc32_of(const uint8_t* data, size_t size);
