// The level in matches with strangers: its file reads what makes sense and
// nothing else, each result moves it as a rating does, and a search seeks
// with it once a match was rated.
#include "auto_memory_file.h"
#include "quick_rating.h"
#include "seeker.h"
#include "support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

TEST(QuickRatingFile, ReadsWhatMakesSenseAndNothingElse) {
    struct Row {
        const char* name;
        std::string text;
        QuickRating classic, arcade;
    };
    const Row rows[] = {
        {"empty", "", {0, 0}, {0, 0}},
        {"classic", "[classic]\nlevel = 600\nmatches = 3\n", {600, 3}, {0, 0}},
        {"both, odd spacing, CRLF",
         "# kept\r\n[arcade]\r\n  level=0 \r\nmatches =1\r\n[classic]\nmatches=7\nlevel=1000\n",
         {1000, 7},
         {0, 1}},
        {"a level past the top", "[classic]\nlevel = 1001\nmatches = 3\n", {0, 0}, {0, 0}},
        {"a negative level", "[classic]\nlevel = -5\nmatches = 3\n", {0, 0}, {0, 0}},
        {"a level not a number", "[classic]\nlevel = 5x\nmatches = 3\n", {0, 0}, {0, 0}},
        {"no count of matches", "[classic]\nlevel = 600\n", {0, 0}, {0, 0}},
        {"matches past the bound",
         "[classic]\nlevel = 600\nmatches = 99999999999\n",
         {0, 0},
         {0, 0}},
        {"another file's sections", "[left]\nlevel = 600\nmatches = 3\n", {0, 0}, {0, 0}},
        {"before any section", "level = 600\nmatches = 3\n", {0, 0}, {0, 0}},
        {"one bad section, one good",
         "[classic]\nlevel = 2000\nmatches = 1\n[arcade]\nlevel = 420\nmatches = 2\n",
         {0, 0},
         {420, 2}},
        {"larger than the bound",
         "[classic]\nlevel = 600\nmatches = 3\n" + std::string(QUICK_RATING_FILE_MAX_BYTES, '#'),
         {0, 0},
         {0, 0}},
    };
    for (const Row& r : rows) {
        const QuickRatings got = parse_quick_ratings(r.text.data(), r.text.size());
        EXPECT_EQ(got.classic.level, r.classic.level) << r.name;
        EXPECT_EQ(got.classic.matches, r.classic.matches) << r.name;
        EXPECT_EQ(got.arcade.level, r.arcade.level) << r.name;
        EXPECT_EQ(got.arcade.matches, r.arcade.matches) << r.name;
    }
    // What is written reads back the same; rules never rated are not written.
    QuickRatings both;
    both.classic = {731, 12};
    const std::string one = quick_ratings_text(both);
    EXPECT_EQ(one.find("[arcade]"), std::string::npos) << one;
    both.arcade = {0, 1};
    const std::string text = quick_ratings_text(both);
    const QuickRatings again = parse_quick_ratings(text.data(), text.size());
    EXPECT_EQ(again.classic.level, 731);
    EXPECT_EQ(again.classic.matches, 12);
    EXPECT_EQ(again.arcade.level, 0);
    EXPECT_EQ(again.arcade.matches, 1);
}

TEST(QuickRating, EachResultMovesItByHowUnexpectedItWas) {
    struct Row {
        const char* name;
        int matches, mine, theirs;
        bool won;
        int after;
    };
    const Row rows[] = {
        {"even, won, a first match", 0, 500, 500, true, 532},
        {"even, lost, a first match", 0, 500, 500, false, 468},
        {"even, won, past the first ten", 10, 500, 500, true, 516},
        {"a win over one 400 above", 0, 500, 900, true, 558},
        {"a win over one 400 below", 0, 500, 100, true, 506},
        {"a loss to one 400 below", 0, 500, 100, false, 442},
        {"won at the top stays at the top", 3, 995, 1000, true, 1000},
        {"lost at the bottom stays at the bottom", 3, 5, 0, false, 0},
        {"a stranger claiming past the top counts as the top", 0, 500, 65535, true, 561},
    };
    for (const Row& r : rows) {
        const QuickRating after =
            rating_after(QuickRating{r.mine, r.matches}, r.mine, r.theirs, r.won);
        EXPECT_EQ(after.level, r.after) << r.name;
        EXPECT_EQ(after.matches, r.matches + 1) << r.name;
    }
    EXPECT_EQ(seek_level_of(QuickRating{700, 0}, 420), 420) << "never rated: auto's estimate";
    EXPECT_EQ(seek_level_of(QuickRating{700, 1}, 420), 700) << "rated: the rating";
}

// The search seeks with the rating once a match was rated by those rules,
// each result is kept in the rating's own file, and auto's file is left
// as it was: an older game that rewrites it loses nothing of the rating.
TEST(QuickRating, ASearchSeeksWithTheKeptRating) {
    StateFolder state;
    std::string why;
    ASSERT_TRUE(keep_auto_memory(2, Rules::classic, AutoMemory{5, 100}, why)) << why;
    const uint16_t learnt = own_seek_level(Rules::classic);
    EXPECT_EQ(own_seek_level(Rules::arcade), 500) << "never seen by these rules: the middle";
    SeekResult found;
    found.theirs = learnt;
    rate_match_with_stranger(Rules::classic, found, true);
    EXPECT_EQ(own_seek_level(Rules::classic), learnt + 32);
    EXPECT_EQ(own_seek_level(Rules::arcade), 500) << "each set of rules its own rating";
    EXPECT_EQ(load_auto_memories().by_person_side[1].flights, 100) << "auto's file untouched";
    std::ifstream kept(state.file("quick-level.ini"));
    const std::string text((std::istreambuf_iterator<char>(kept)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[classic]\nlevel = " + std::to_string(learnt + 32) + "\nmatches = 1\n"),
              std::string::npos)
        << text;
    // A folder where the file should be: said, not crashed, and no rating.
    std::system(("rm -f '" + state.file("quick-level.ini") + "' && mkdir '" +
                 state.file("quick-level.ini") + "'")
                    .c_str());
    EXPECT_FALSE(keep_quick_rating(Rules::classic, QuickRating{600, 2}, why));
    EXPECT_NE(why.find("quick-level.ini"), std::string::npos) << why;
    EXPECT_EQ(own_seek_level(Rules::classic), learnt);
}
