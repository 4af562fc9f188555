// The level in matches with strangers: see quick_rating.h.
#include "quick_rating.h"

#include "data_folder.h"
#include "ini_text.h"
#include "seek_message.h"

#include <algorithm>
#include <cmath>

// Keeps a level and a match count for each set of rules as ini text, and moves the level after a
// result by the Elo formula. Parsing and formatting work on strings alone, and the load and keep
// functions put the state file around them. A count of zero means unrated throughout: such a
// section is left out of the text, reads back as zeros, and makes a search use the learnt level.
static const char* const FILE_NAME = "quick-level.ini";

// A difference of this many levels makes the stronger side ten times as
// likely to win as the weaker; the whole scale is two and a half of them.
static const double LEVELS_FOR_TENFOLD = 400.0;
static const int FIRST_MATCHES = 10; // these move the rating twice as far
static const double STEP = 32.0;     // the most one later match moves it

QuickRatings parse_quick_ratings(const char* text, size_t size) {
    QuickRatings out{};
    if (size > QUICK_RATING_FILE_MAX_BYTES) {
        return out;
    }
    // [0] the classic rules, [1] the arcade ones.
    int level[2] = {-1, -1}, matches[2] = {-1, -1};
    each_ini_value(
        text, size, [&](std::string_view section, std::string_view name, std::string_view value) {
            const int rules = section == "classic" ? 0 : section == "arcade" ? 1 : -1;
            if (rules < 0) {
                return;
            }
            int n = 0;
            if (name == "level" && ini_count(value, 0, LEVEL_TOP, n)) {
                level[rules] = n;
            } else if (name == "matches" && ini_count(value, 0, QUICK_RATING_MAX_MATCHES, n)) {
                matches[rules] = n;
            }
        });
    QuickRating* by_rules[2] = {&out.classic, &out.arcade};
    for (int rules = 0; rules < 2; ++rules) {
        // Both values must have been read, or the section counts as unrated: level = 620 without a
        // valid matches line leaves 0 and 0.
        if (level[rules] >= 0 && matches[rules] >= 0) {
            by_rules[rules]->level = level[rules];
            by_rules[rules]->matches = matches[rules];
        }
    }
    return out;
}

std::string quick_ratings_text(const QuickRatings& ratings) {
    std::string text = "# Your level in matches with strangers, for each set of rules: it moves\n"
                       "# with every result, as a rating does. Without it, a search starts from\n"
                       "# what the computer's auto level has learnt of you.\n";
    const char* names[2] = {"classic", "arcade"};
    const QuickRating* by_rules[2] = {&ratings.classic, &ratings.arcade};
    for (int rules = 0; rules < 2; ++rules) {
        if (by_rules[rules]->matches > 0) {
            text += std::string("\n[") + names[rules] +
                    "]\nlevel = " + std::to_string(by_rules[rules]->level) +
                    "\nmatches = " + std::to_string(by_rules[rules]->matches) + "\n";
        }
    }
    return text;
}

int seek_level_of(const QuickRating& rating, int learnt) {
    return std::clamp(rating.matches > 0 ? rating.level : learnt, 0, LEVEL_TOP);
}

QuickRating rating_after(const QuickRating& before, int mine, int theirs, bool won) {
    mine = std::clamp(mine, 0, LEVEL_TOP);
    theirs = std::clamp(theirs, 0, LEVEL_TOP); // what the stranger says, checked by nobody
    // The expected result, between 0 and 1: equal levels give 0.5, and 500 against 900 gives 1 /
    // (1 + 10), about 0.09.
    const double expected = 1.0 / (1.0 + std::pow(10.0, (theirs - mine) / LEVELS_FOR_TENFOLD));
    const double step = before.matches < FIRST_MATCHES ? 2 * STEP : STEP;
    // At 500 against 900 with a step of 32, a win gives 529 and a loss 497. The move starts from
    // the level sought with, not from before.level, so a first match builds on the learnt level.
    const long moved = std::lround(mine + step * ((won ? 1.0 : 0.0) - expected));
    QuickRating after;
    after.level = static_cast<int>(std::clamp(moved, 0L, static_cast<long>(LEVEL_TOP)));
    // The cap keeps the count within what the parser takes; a larger one would make the section
    // unrated at the next load.
    after.matches = std::min(before.matches + 1, QUICK_RATING_MAX_MATCHES);
    return after;
}

QuickRatings load_quick_ratings() {
    std::string text;
    return read_state_file(FILE_NAME, QUICK_RATING_FILE_MAX_BYTES, text)
               ? parse_quick_ratings(text.data(), text.size())
               : QuickRatings{};
}

bool keep_quick_rating(Rules rules, const QuickRating& rating, std::string& why) {
    // Both ratings share one file, so the other one is loaded and written back along with this
    // one.
    QuickRatings all = load_quick_ratings();
    rating_of(all, rules) = rating;
    return write_state_file(FILE_NAME, quick_ratings_text(all), why);
}
