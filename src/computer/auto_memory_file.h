#pragma once

// What the computer's auto level has learnt of the person at this keyboard,
// kept from one run to the next: one estimate for each side a person plays,
// in a small text file of the game's state folder
// ($XDG_STATE_HOME/paddleball/auto-level.ini, by default
// ~/.local/state/paddleball/). A file that cannot be read, or any part of it
// that makes no sense, is taken as nothing learnt: the worst a damaged file
// can do is make auto start afresh.
#include "computer.h"

#include <string>

// By the side the person plays: [0] the left (player 1), [1] the right;
// and apart for each set of rules, since a person misses more often by the
// arcade ones.
struct AutoMemories {
    AutoMemory by_person_side[2];
    AutoMemory arcade_by_person_side[2];
};
inline AutoMemory& memory_of(AutoMemories& all, Rules rules, int person_side) {
    AutoMemory* sides = rules == Rules::arcade ? all.arcade_by_person_side : all.by_person_side;
    return sides[person_side == 1 ? 0 : 1];
}

inline constexpr size_t AUTO_MEMORY_FILE_MAX_BYTES = 64 * 1024;

// The file's text, and the text for a file. Reading takes what it can:
// a `[left]` or `[right]` section (`[arcade_left]`, `[arcade_right]` by the
// arcade rules, written only once those have been played) with `flights =
// N` and `misses = N`, each side checked whole; everything else is passed
// over.
AutoMemories parse_auto_memories(const char* text, size_t size);
std::string auto_memories_text(const AutoMemories& memories);

// How far the person reaches by the arcade rules (reach_learning.h) is kept
// beside it, in auto-reach.ini, so that an older game, which rewrites
// auto-level.ini with only what it knows, does not drop it: an
// `[arcade_left]` or `[arcade_right]` section with `reaction_tenths`,
// `reactions`, and `px_at_N` and `flights_at_N` for each speed N from 5 to
// 12; a speed, or the reaction, that is missing or makes no sense is
// taken as unknown. Reading fills the arcade memories' reach.
void parse_auto_reach(const char* text, size_t size, AutoMemories& into);
std::string auto_reach_text(const AutoMemories& memories);

// The file itself. Loading never fails (nothing learnt when it cannot be
// read); keeping says why not in `why` when the file cannot be written.
AutoMemories load_auto_memories();
bool keep_auto_memory(int person_side, Rules rules, const AutoMemory& memory, std::string& why);
