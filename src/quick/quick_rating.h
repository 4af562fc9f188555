#pragma once

// The player's level in matches with strangers, by each set of rules: it
// starts where auto's scale puts what auto has learnt of them, and each
// result against a stranger then moves it as a rating does. It is kept in
// a file of its own in the game's state folder
// ($XDG_STATE_HOME/paddleball/quick-level.ini), apart from auto's, which an
// older game rewrites with only the sections it knows. A file that cannot
// be read, or a section of it that makes no sense, is taken as no match
// played yet by those rules: the worst it can do is start the rating anew.
#include "game.h"

#include <cstddef>
#include <string>

struct QuickRating {
    int level = 0;   // 0 to LEVEL_TOP; meaningful once a match was played
    int matches = 0; // matches rated so far
};
struct QuickRatings {
    QuickRating classic, arcade;
};
inline QuickRating& rating_of(QuickRatings& all, Rules rules) {
    return rules == Rules::arcade ? all.arcade : all.classic;
}

inline constexpr size_t QUICK_RATING_FILE_MAX_BYTES = 16 * 1024;
inline constexpr int QUICK_RATING_MAX_MATCHES = 1000000000;

// The file's text, and the text for a file. Reading takes a `[classic]` or
// `[arcade]` section with `level = N` (0 to LEVEL_TOP) and `matches = N`,
// each checked whole; everything else is passed over.
QuickRatings parse_quick_ratings(const char* text, size_t size);
std::string quick_ratings_text(const QuickRatings& ratings);

// The level a search by these rules seeks with: the rating once a match
// was rated, else `learnt` (auto's estimate of this player).
int seek_level_of(const QuickRating& rating, int learnt);

// The rating after one match: `mine` the level this side sought with,
// `theirs` the level the stranger's seek said. Each result moves it by
// how unexpected it was: a win over a stronger stranger more than over a
// weaker one. The first matches move it most.
QuickRating rating_after(const QuickRating& before, int mine, int theirs, bool won);

// The file itself. Loading never fails (no match rated when it cannot be
// read); keeping says why not in `why`.
QuickRatings load_quick_ratings();
bool keep_quick_rating(Rules rules, const QuickRating& rating, std::string& why);
