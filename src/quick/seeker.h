#pragma once

// A search for a stranger on every broker of the list at once: the seek
// published on each every SEEK_EVERY_MS, the pool and this seeker's notes
// read from each, a seek heard twice (by two brokers) taken once, and a
// note answered on the broker its addressee's seek came by. The pairing
// rule decides; this is its way to the brokers.
#include "game.h"
#include "online_game.h"
#include "pairing.h"

#include <string>

struct Seeker;

// This player's level by these rules (0 to LEVEL_TOP): their rating in
// matches with strangers (quick_rating.h), or before the first, what auto
// has learnt of them, from the side it has seen them play most.
uint16_t own_seek_level(Rules rules);

// The search's start: its keys, the brokers (those of the config's list
// that answer; null with the line that says why when none does), the
// pool of these rules on them. `level` is this player's, 0 to LEVEL_TOP.
Seeker* start_seeking(const OnlineConfig& config, uint8_t rules, uint16_t level, std::string& why);

// A step of the search, at every look: what came is read and answered,
// the seek published when due, the rule's time passed. True once a match
// is agreed.
bool seeking_step(Seeker* s);

// The agreed match: its code, whether this side hosts it (the code is
// its own), and the place in the list of the broker both found each other
// on, where the meeting by the code goes.
// The level the stranger's seek said of itself, which nobody can check.
struct SeekResult {
    std::string code;
    bool hosts = false;
    size_t broker = 0;
    int theirs = 500;
};
SeekResult seek_result(const Seeker* s);

// A match with the stranger found ended, won or lost: this player's rating
// by these rules moves and is kept, and a line on the terminal says the
// new level (or why it could not be kept).
void rate_match_with_stranger(Rules rules, const SeekResult& found, bool won);

// The meeting by the agreed code did not begin: the search, kept open
// meanwhile, goes back to the pool at once and never pairs with that
// stranger again.
void back_to_pool(Seeker* s);

// What the waiting screen says: how many seek now by these rules, how long
// this side has waited, the range of levels it takes.
struct SeekView {
    int seekers = 1;
    int waited_s = 0;
    int lowest = 0, highest = LEVEL_TOP;
};
SeekView seek_view(const Seeker* s);

// Withdraws the search (its seek is never retained: it simply stops) and
// leaves the brokers.
void stop_seeking(Seeker* s);
