// The game's texts in the player's language: the desktop's variables read
// as gettext reads them, the translations a text may take, the catalogue
// checked before gettext is given it, and the one translation call with
// the game's own catalogue and with damaged ones made by hand.
#include "catalogue.h"
#include "catalogue_check.h"
#include "translation.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Runs the text and catalogue functions first on tables of cases, then on catalogue bytes read
// from the game's build or assembled by hand, and last through the whole path: a folder given to
// start_translations_in, a language picked by use_language, and texts asked of tr, trn and trc.
// The folder and the language in use are state of the whole process, so a test that depends on
// them sets the folder before it picks the language. A hand-made catalogue goes through mo_file
// and folder_with, which lay it out as gettext expects to find it.
TEST(Language, ChosenAsGettextChoosesFromTheDesktopsVariables) {
    struct Case {
        const char *language, *lc_all, *lc_messages, *lang;
        Language want;
        const char* why;
    };
    const Language en = Language::english, pl = Language::polish, de = Language::german,
                   fr = Language::french, pt = Language::portuguese, cs = Language::czech;
    // The columns are LANGUAGE, LC_ALL, LC_MESSAGES and LANG; nullptr stands for a variable that
    // is not set, "" for one set to nothing, and both must count alike. With "sv:en" over a German
    // locale, sv is passed over, en is taken and the locale is not asked. With "sv:fi" over an
    // English locale the answer is Polish: a list without a match does not fall back to the
    // locale's language.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en_US.UTF-8", en, "an English desktop"},
        {nullptr, nullptr, nullptr, "en_GB", en, "British English, no codeset"},
        {nullptr, nullptr, nullptr, "en", en, "the bare language"},
        {nullptr, nullptr, nullptr, "en@shaw", en, "a modifier"},
        {nullptr, nullptr, nullptr, "pl_PL.UTF-8", pl, "a Polish desktop"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", de, "a German desktop"},
        {nullptr, nullptr, nullptr, "de_AT.UTF-8", de, "Austria's German"},
        {nullptr, nullptr, nullptr, "fr_CA", fr, "Canada's French"},
        {nullptr, nullptr, nullptr, "pt_PT.UTF-8", pt, "Portugal's Portuguese finds Brazil's"},
        {nullptr, nullptr, nullptr, "pt", pt, "and so does the bare language"},
        {nullptr, nullptr, nullptr, "cs_CZ.UTF-8", cs, "a Czech desktop"},
        {nullptr, nullptr, nullptr, "sv_SE.UTF-8", pl, "a language the game has not"},
        {nullptr, nullptr, nullptr, "ptx", pl, "not Portuguese"},
        {nullptr, nullptr, nullptr, "C", pl, "C"},
        {nullptr, nullptr, nullptr, "C.UTF-8", pl, "C.UTF-8"},
        {nullptr, nullptr, nullptr, "POSIX", pl, "POSIX"},
        {nullptr, nullptr, nullptr, nullptr, pl, "nothing set"},
        {nullptr, nullptr, nullptr, "", pl, "set empty"},
        {nullptr, nullptr, nullptr, "english", pl, "not a locale name of English"},
        {nullptr, nullptr, nullptr, "eng", pl, "nor this"},
        {nullptr, "en_US.UTF-8", nullptr, "pl_PL.UTF-8", en, "LC_ALL before LANG"},
        {nullptr, "pl_PL.UTF-8", "en_US.UTF-8", "en_US.UTF-8", pl, "LC_ALL before all"},
        {nullptr, nullptr, "en_US.UTF-8", "pl_PL.UTF-8", en, "LC_MESSAGES before LANG"},
        {nullptr, "", "en_US.UTF-8", "pl_PL.UTF-8", en, "an empty LC_ALL is unset"},
        {"en", nullptr, nullptr, "pl_PL.UTF-8", en, "LANGUAGE before the locale"},
        {"pl", nullptr, nullptr, "en_US.UTF-8", pl, "LANGUAGE Polish on an English locale"},
        {"sv:en", nullptr, nullptr, "de_DE.UTF-8", en, "the first entry the game has"},
        {"pl:en", nullptr, nullptr, "de_DE.UTF-8", pl, "Polish first"},
        {"de:fr", nullptr, nullptr, "en_US.UTF-8", de, "German first"},
        {"sv:fi", nullptr, nullptr, "en_US.UTF-8", pl, "a list of others: the texts"},
        {"pt_PT:pt", nullptr, nullptr, "pl_PL.UTF-8", pt, "Portuguese of Portugal listed"},
        {"en", nullptr, nullptr, "C", pl, "gettext ignores LANGUAGE under C"},
        {"en", nullptr, nullptr, nullptr, pl, "and with no locale"},
        {"en", nullptr, nullptr, "C.UTF-8", en, "but not under C.UTF-8"},
        {"", nullptr, nullptr, "en_US.UTF-8", en, "an empty LANGUAGE is unset"},
        {"::en_GB:", nullptr, nullptr, "pl_PL", en, "empty entries skipped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language_from(c.language, c.lc_all, c.lc_messages, c.lang), c.want) << c.why;
    }
}

TEST(Translation, TakenOnlyWhereItIsASoundLineWithTheSameConversions) {
    struct Case {
        const char *text, *translation;
        bool fits;
        const char* why;
    };
    // In a numbered translation each number must meet the shape its argument has in the text: for
    // "%s ma %d", %1$ has to be a string and %2$ an int, in whichever order they stand. An
    // argument may be read twice, but none may be left unread. A hex escape in C++ takes in as
    // many hex digits as follow, so the letter after each one here is an s, which is not a digit;
    // an "e" or a "b" there would change the byte.
    const Case cases[] = {
        {"Dwóch graczy", "Two players", true, "a plain text"},
        {"Gracz ", "Player ", true, "a fragment"},
        {"Kod meczu: %s\n", "Match code: %s\n", true, "the same conversion"},
        {"Kod meczu: %s\n", "Match code: %d\n", false, "%d for %s"},
        {"Kod meczu: %s\n", "Match code\n", false, "a conversion dropped"},
        {"Kod meczu: %s\n", "Match code: %s %s\n", false, "one added, which reads past"},
        {"piłka %dx%d", "ball %dx%d", true, "two in order"},
        {"błąd %s (żądanie %d)", "error %d (request %s)", false, "the order swapped"},
        {"%s", "%-20s", true, "flags and a width read nothing more"},
        {"%s", "%*s", false, "a star reads an int more"},
        {"%d", "%ld", false, "another length"},
        {"%d", "%n", false, "%n writes"},
        {"%d", "%", false, "cut off"},
        {"100%% pewne", "100%% sure", true, "a percent sign, escaped"},
        {"na 100%", "100 percent", true, "a stray % in the text, none in its translation"},
        {"na 100%", "100%", false, "a stray % on both"},
        {"Tak", "", false, "empty"},
        {"Tak", "Y\x01s", false, "a control character"},
        {"Tak", "Y\x7fs", false, "delete"},
        {"Tak", "Yes\tno", false, "a tab"},
        {"linia\n", "line\n", true, "a line break"},
        {"Tak", "Y\xc3s", false, "a cut UTF-8 sequence"},
        {"Tak", "Y\xc0\xafs", false, "an overlong one"},
        {"Tak", "Y\xed\xa0\x80s", false, "a surrogate"},
        {"Tak", "Y\xf4\x90\x80\x80s", false, "past U+10FFFF"},
        {"Tak", "Y\xc2\x85s", false, "a C1 control"},
        {"Tak", "Tak · ✓ 😀", true, "any valid character"},
        {"%s ma %d", "%2$d hat %1$s", true, "numbered into another order"},
        {"%s ma %d", "%1$s hat %2$d", true, "numbered in the same order"},
        {"%s i %s", "%1$s und %1$s", false, "an argument left out"},
        {"%s ma %d", "%1$s hat %3$d", false, "a number past the arguments"},
        {"%s ma %d", "%2$s hat %1$d", false, "numbered to the wrong shapes"},
        {"%s ma %d", "%1$s hat %d", false, "numbered and not, mixed"},
        {"%s", "%1$s (%1$s)", true, "one argument twice, the same shape"},
        {"%d", "%1$*d", false, "a star beside a number"},
        {"%s", "%0$s", false, "argument zero"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translation_fits(c.text, c.translation), c.fits) << c.why;
    }
    EXPECT_FALSE(translation_fits("Tak", nullptr));
}

// A catalogue as msgfmt writes it, from pairs (no hash table), little-endian.
static std::vector<unsigned char>
mo_file(const std::vector<std::pair<std::string, std::string>>& m) {
    std::vector<unsigned char> out;
    // Writes the lowest byte first, whatever the machine's own order: 0x950412de goes out as de 12
    // 04 95.
    auto word = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<unsigned char>(w >> (8 * i)));
        }
    };
    const std::uint32_t n = static_cast<std::uint32_t>(m.size());
    // The header is seven words, 28 bytes, and each table has 8 bytes a text: a length and an
    // offset. For two pairs the originals' table is at 28, the translations' at 44, and the
    // strings begin at 60.
    const std::uint32_t originals = 28, translations = originals + 8 * n;
    std::uint32_t at = translations + 8 * n;
    // The number that marks a .mo file, followed by format revision 0.
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    // A hash table of size zero, so the offset after it, which is where the strings begin, has no
    // entries to point at.
    word(0);
    word(at);
    std::string strings;
    // The tables stand before the strings in the file but hold their offsets, so lengths and
    // offsets are gathered here first and written once all are known.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> o, t;
    // The length leaves out the closing NUL while the offset counts it: "Tak" has length 3 and the
    // next string starts 4 bytes on. A NUL inside a string, as between plural forms, does count in
    // its length. Pairs keep the order given; nothing here sorts them.
    for (const auto& [id, str] : m) {
        o.push_back({static_cast<std::uint32_t>(id.size()),
                     at + static_cast<std::uint32_t>(strings.size())});
        strings += id + '\0';
    }
    for (const auto& [id, str] : m) {
        t.push_back({static_cast<std::uint32_t>(str.size()),
                     at + static_cast<std::uint32_t>(strings.size())});
        strings += str + '\0';
    }
    for (const auto& [len, off] : o) {
        word(len);
        word(off);
    }
    for (const auto& [len, off] : t) {
        word(len);
        word(off);
    }
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

static std::vector<unsigned char> game_catalogue() {
    // A file that cannot be opened gives an empty vector and no error, so a caller has to test the
    // size or the soundness before it reads a byte by its index.
    std::ifstream in(GAME_CATALOGUE, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(Catalogue, TheGamesOwnIsSoundAndNoneOfItsDamagedCopies) {
    const std::vector<unsigned char> good = game_catalogue();
    // An assertion that ends the test, because the steps below index straight into the header and
    // the tables.
    ASSERT_GT(good.size(), 1000u) << GAME_CATALOGUE;
    EXPECT_TRUE(catalogue_is_sound(good.data(), good.size()));
    // Cut anywhere: its last string loses its end, a table or the header
    // goes past the file.
    for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 97) {
        // Every length up to 64 is tried, which takes in each cut through the 28-byte header;
        // after that one length in 97 keeps the number of checks small.
        EXPECT_FALSE(catalogue_is_sound(good.data(), n)) << "cut to " << n << " bytes";
    }
    // The steps of 97 can miss the shortest possible cut, a single byte, so it has a check of its
    // own.
    EXPECT_FALSE(catalogue_is_sound(good.data(), good.size() - 1));
    EXPECT_FALSE(catalogue_is_sound(nullptr, 0));
    // Each header word made wild.
    for (size_t word = 0; word < 7; ++word) {
        std::vector<unsigned char> bad = good;
        // Byte 3 is the highest of a little-endian word, and flipping 0x40 in it raises a small
        // value by 2^30, far past the end of the file. In the first word it spoils the magic
        // number instead.
        bad[4 * word + 3] ^= 0x40;
        EXPECT_FALSE(catalogue_is_sound(bad.data(), bad.size())) << "header word " << word;
    }
    // A string's offset, a length, a hash entry past the end.
    const size_t hash_at = static_cast<size_t>(good[24]) | static_cast<size_t>(good[25]) << 8;
    // The originals' table is taken to start right after the header, so byte 28 is the first
    // text's length and byte 32 its offset.
    const std::vector<size_t> places = {28 + 4, 28, hash_at};
    for (size_t at : places) {
        std::vector<unsigned char> bad = good;
        // 0xff in the third byte makes the value at least 0xff0000, about 16.7 million, which is
        // past the end of any file smaller than that.
        bad[at + 2] = 0xff;
        EXPECT_FALSE(catalogue_is_sound(bad.data(), bad.size())) << "at " << at;
    }
    // The string's closing NUL gone.
    std::vector<unsigned char> bad = good;
    ASSERT_FALSE(bad.empty());
    bad[bad.size() - 1] = 'x';
    EXPECT_FALSE(catalogue_is_sound(bad.data(), bad.size()));
    // Garbage of every small size, and msgfmt's big-endian form.
    std::vector<unsigned char> noise(4096);
    // A fixed seed gives the same 4096 bytes every run. The bytes are taken from bit 16 up, since
    // the lowest bits of such a generator repeat after a few steps.
    unsigned seed = 7;
    for (unsigned char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 16);
    }
    EXPECT_FALSE(catalogue_is_sound(noise.data(), noise.size()));
    std::vector<unsigned char> mine = mo_file({{"", "x"}, {"Tak", "Yes"}});
    EXPECT_TRUE(catalogue_is_sound(mine.data(), mine.size()));
    // Reverses the bytes of each header word in place, which turns the little-endian form into the
    // big-endian one.
    for (size_t w = 0; w < 7; ++w) {
        std::swap(mine[4 * w], mine[4 * w + 3]);
        std::swap(mine[4 * w + 1], mine[4 * w + 2]);
    }
    // The two tables of two pairs are 2 * 2 * 2 = 8 words, right after the header's seven. The
    // strings from byte 60 on are bytes, not words, and stay as they are. Another pair in the
    // catalogue above needs four more words here.
    for (size_t w = 7; w < 7 + 8; ++w) {
        std::swap(mine[4 * w], mine[4 * w + 3]);
        std::swap(mine[4 * w + 1], mine[4 * w + 2]);
    }
    EXPECT_TRUE(catalogue_is_sound(mine.data(), mine.size())) << "big-endian";
}

static std::string folder_with(const std::vector<unsigned char>& mo,
                               const std::string& code = "en") {
    // Has to be an array that can be written: mkdtemp puts the folder's real name over the X's.
    char tmpl[] = "/tmp/pb-catalogue-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // An ofstream creates no folders, so both levels have to be there before the file is opened.
    std::system(("mkdir -p '" + dir + "/" + code + "/LC_MESSAGES'").c_str());
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the folder's name is returned. Removing the folder is left to the caller.
    std::ofstream(dir + "/" + code + "/LC_MESSAGES/paddleball.mo", std::ios::binary)
        .write(reinterpret_cast<const char*>(mo.data()), static_cast<std::streamsize>(mo.size()));
    return dir;
}

// First the damaged ones that are refused (said once), then one sound in
// form whose texts are partly wrong.
TEST(Translation, ADamagedCatalogueLeavesTheTextsPolishAndNeverGarbled) {
    std::string why;
    std::vector<unsigned char> cut = game_catalogue();
    // Half the file still has its header, but texts the tables point at now lie past the end.
    cut.resize(cut.size() / 2);
    const std::string cut_folder = folder_with(cut);
    start_translations_in(cut_folder);
    EXPECT_FALSE(use_language(Language::english, why));
    EXPECT_NE(why.find("uszkodzony"), std::string::npos) << why;
    // The second try fails like the first but must leave the message empty. As `why` still holds
    // the first message, this also shows that use_language clears it.
    EXPECT_FALSE(use_language(Language::english, why));
    EXPECT_EQ(why, "") << "told once";
    EXPECT_EQ(language_in_use(), Language::polish) << "no English without a catalogue";
    EXPECT_STREQ(tr("Dwóch graczy"), "Dwóch graczy");
    start_translations_in("/nonexistent");
    EXPECT_FALSE(use_language(Language::german, why));
    EXPECT_TRUE(use_language(Language::polish, why)) << "Polish needs none";

    // Three of these rows cannot be used: a cut UTF-8 sequence, %d where the text has %s, and an
    // empty translation. The catalogue's form is sound all the same, so it is accepted and only
    // those three texts stay Polish.
    const std::string folder = folder_with(mo_file({
        {"", "Content-Type: text/plain; charset=UTF-8\n"},
        {"Dwóch graczy", "Two players"},
        {"Gracz ", "Pl\xc3"},
        {"Kod meczu: %s\n", "Match code: %d\n"},
        {"Tak", ""},
        {"piłka %dx%d", "ball %dx%d"},
    }));
    start_translations_in(folder);
    ASSERT_TRUE(use_language(Language::english, why)) << why;
    // The number in the message counts the unusable rows above, without the header, so the two
    // have to change together.
    EXPECT_NE(why.find(" ma 3 teksty, których nie da się użyć"), std::string::npos)
        << "told of the three it cannot use: " << why;
    // Leaving English and coming back must not bring the message again.
    use_language(Language::polish, why);
    use_language(Language::english, why);
    EXPECT_EQ(why, "") << "told once";
    EXPECT_EQ(language_in_use(), Language::english);
    EXPECT_STREQ(tr("Dwóch graczy"), "Two players");
    EXPECT_STREQ(tr("piłka %dx%d"), "ball %dx%d");
    EXPECT_STREQ(tr("Gracz "), "Gracz ") << "not valid UTF-8";
    EXPECT_STREQ(tr("Kod meczu: %s\n"), "Kod meczu: %s\n") << "%d for %s";
    EXPECT_STREQ(tr("Tak"), "Tak") << "empty";
    EXPECT_STREQ(tr("Nie"), "Nie") << "not in the catalogue";
    // In a .mo file the empty text is the key of the header, so a plain lookup of "" would put the
    // header's lines on the screen.
    EXPECT_STREQ(tr(""), "") << "not the catalogue's header";
    use_language(Language::polish, why);
    EXPECT_STREQ(tr("Dwóch graczy"), "Dwóch graczy");
    std::system(("rm -rf '" + cut_folder + "' '" + folder + "'").c_str());
}

// The game's own catalogue: every text has its English, and every one of
// them passes the check tr() makes.
TEST(Translation, EveryTextOfTheGamesCatalogueIsTaken) {
    const std::vector<unsigned char> mo = game_catalogue();
    // Has to come first: the offsets read below are followed without a bounds check of their own.
    ASSERT_TRUE(catalogue_is_sound(mo.data(), mo.size()));
    auto word = [&](size_t at) {
        return std::uint32_t(mo[at]) | std::uint32_t(mo[at + 1]) << 8 |
               std::uint32_t(mo[at + 2]) << 16 | std::uint32_t(mo[at + 3]) << 24;
    };
    const std::uint32_t n = word(8), originals = word(12), translations = word(16);
    int taken = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const char* id = reinterpret_cast<const char*>(mo.data() + word(originals + 8 * i + 4));
        const char* en = reinterpret_cast<const char*>(mo.data() + word(translations + 8 * i + 4));
        // An empty original is the header. For a count, these pointers show only what stands
        // before the first NUL, so its singular is compared with its first form alone.
        if (*id) {
            EXPECT_TRUE(translation_fits(id, en)) << id << " -> " << en;
            ++taken;
        }
    }
    // Without a lower bound, a catalogue that is nearly empty would pass.
    EXPECT_GT(taken, 300);
}

// The plural rules of the game's languages, as their catalogues' headers
// give them, and rules that are none.
TEST(Plural, EachLanguagesRuleGivesItsForms) {
    // Traced for 22: 22%10 is 2 and 22%100 is at least 20, so form 1. For 12: 12%10 is also 2, but
    // 12%100 is neither below 10 nor at least 20, so form 2.
    const char* polish = "(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
    const char* czech = "(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;";
    // A comparison is a form in itself, 0 or 1 as in C: French takes 0 with form 0, where English
    // takes it with form 1.
    const char* french = "(n > 1);";
    const char* english = "(n != 1);";
    struct Case {
        const char* rule;
        unsigned long n;
        long form;
    };
    const Case cases[] = {
        {polish, 1, 0},   {polish, 2, 1},  {polish, 4, 1},  {polish, 5, 2},  {polish, 12, 2},
        {polish, 14, 2},  {polish, 22, 1}, {polish, 25, 2}, {polish, 0, 2},  {polish, 112, 2},
        {polish, 104, 1}, {czech, 1, 0},   {czech, 3, 1},   {czech, 5, 2},   {czech, 22, 2},
        {french, 0, 0},   {french, 1, 0},  {french, 2, 1},  {english, 0, 1}, {english, 1, 0},
        {"0", 7, 0},      {"n%3", 7, 1},   {"!n", 0, 1},    {"n*2-1", 3, 5}, {"n/2", 9, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plural_form(c.rule, c.n), c.form) << c.rule << " for " << c.n;
    }
    // Forms count from 0, so -1 cannot be mistaken for one. Besides broken syntax, the list has
    // rules that divide by zero; in n/(n-n) the zero appears only once n has its value.
    for (const char* bad :
         {"", "n ==", "m", "(n", "n%0", "n/(n-n)", "n = 1", "n ? 1", "1 2", "n || ",
          "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
          "((((((((((n))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
          "))))))))))"}) {
        EXPECT_EQ(plural_form(bad, 3), -1) << bad;
    }
}

static std::string plural_id(const std::string& one, const std::string& few) {
    // A .mo file keys a count by its singular and plural with a NUL between them. Adding '\0' to a
    // std::string keeps that byte, which a C string would lose.
    return one + '\0' + few;
}

// A count's form from the catalogue of a language with three (Czech's
// rule), a text by its context; Polish's own forms, by Polish's rule,
// where no catalogue gives one; a catalogue whose plural rule is no rule
// is refused whole.
TEST(Translation, CountsTakeTheirLanguagesFormsAndPolishItsOwnWithout) {
    std::string why;
    const char* one = "po %u ticku";
    const char* few = "po %u tickach";
    // The exclamation mark sets the third form apart from the second; were they the same, a wrong
    // choice between them would pass.
    const char* many = "po %u tickach!";
    start_translations_in("/nonexistent");
    // The return value is left unread: the folder does not exist, so Polish's forms and Polish's
    // rule must serve.
    use_language(Language::czech, why);
    EXPECT_STREQ(trn(one, few, many, 1), one);
    EXPECT_STREQ(trn(one, few, many, 3), few);
    EXPECT_STREQ(trn(one, few, many, 5), many);
    EXPECT_STREQ(trn(one, few, many, 22), few);
    EXPECT_STREQ(trn(one, few, many, 12), many);

    const std::string header =
        "Content-Type: text/plain; charset=UTF-8\n"
        "Plural-Forms: nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;\n";
    // The forms of a count are one string, joined by NULs, and there have to be as many as
    // nplurals says. A text with a context has the context, the byte 4 and the text as its key, so
    // "Serwis" can stand here twice with two translations.
    const std::string folder =
        folder_with(mo_file({{"", header},
                             {plural_id(one, few), std::string("po %u tiku") + '\0' +
                                                       "po %u ticích" + '\0' + "po %u ticích!"},
                             {std::string("klawisz") + '\004' + "Serwis", "Podání"},
                             {"Serwis", "Servis"}}),
                    "cs");
    start_translations_in(folder);
    ASSERT_TRUE(use_language(Language::czech, why)) << why;
    EXPECT_STREQ(trn(one, few, many, 1), "po %u tiku");
    EXPECT_STREQ(trn(one, few, many, 3), "po %u ticích");
    // For 22 Czech's rule finds n above 4 and gives form 2, the third; Polish's would give form 1.
    EXPECT_STREQ(trn(one, few, many, 22), "po %u ticích!") << "Czech's rule, not Polish's";
    EXPECT_STREQ(trn("po %u minucie", "po %u minutach", "po %u minutach", 5), "po %u minutach")
        << "a count the catalogue lacks: Polish";
    EXPECT_STREQ(trc("klawisz", "Serwis"), "Podání");
    EXPECT_STREQ(tr("Serwis"), "Servis");
    // An unknown context does not fall back to the plain entry, "Servis", but to the Polish text.
    EXPECT_STREQ(trc("menu", "Serwis"), "Serwis") << "another context: Polish";

    // In turn: a division by zero, a form 2 where only 0 and 1 exist, no forms at all, no rule,
    // and a rule that outgrows its three forms from n = 3 on.
    for (const char* rule : {"nplurals=3; plural=n%0;", "nplurals=2; plural=(n>1 ? 2 : 0);",
                             "nplurals=0; plural=0;", "nplurals=3;", "nplurals=3; plural=n;"}) {
        SCOPED_TRACE(rule);
        const std::string bad = folder_with(
            mo_file({{"", std::string("Plural-Forms: ") + rule + "\n"}, {"Serwis", "Servis"}}),
            "cs");
        start_translations_in(bad);
        EXPECT_FALSE(use_language(Language::czech, why));
        // This entry is sound in itself, so getting the Polish text shows that the whole catalogue
        // was refused and not just its counts.
        EXPECT_STREQ(tr("Serwis"), "Serwis");
        EXPECT_STREQ(trn(one, few, many, 22), few);
        std::system(("rm -rf '" + bad + "'").c_str());
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    // The folders are gone by now, so the shared state is put back to Polish without a catalogue
    // for the tests that follow.
    start_translations_in("/nonexistent");
    use_language(Language::polish, why);
}

TEST(Fill, PutsTheValuesInTheirPlacesNumberedOrNot) {
    EXPECT_EQ(fill("%s ma %d", "Ala", 2), "Ala ma 2");
    // The numbers choose the argument and not the place: %2$d takes the 2 and %1$s takes "Ala",
    // though they stand the other way round.
    const char* numbered = "%2$d hat %1$s";
    EXPECT_EQ(fill(tr(numbered), "Ala", 2), "2 hat Ala");
    EXPECT_EQ(fill("%s", std::string(5000, 'x').c_str()).size(), 5000u) << "no fixed buffer";
    EXPECT_EQ(fill("%s", ""), "");
}

// Polish's catalogue gives each count the form the code picks without
// one, for every count a line shows.
TEST(Translation, PolishsCatalogueAgreesWithTheCodesOwnForms) {
    const char* one = "%d osoba ogląda";
    const char* few = "%d osoby oglądają";
    const char* many = "%d osób ogląda";
    std::string why;
    start_translations_in("/nonexistent");
    use_language(Language::polish, why);
    // Holds copies of the strings, taken before the catalogue is loaded, so the later comparison
    // does not depend on how long trn's pointers last.
    std::vector<std::string> code;
    for (unsigned long n = 0; n <= 1000; ++n) {
        code.push_back(trn(one, few, many, n));
    }
    start_translations_in(GAME_LOCALE);
    ASSERT_TRUE(use_language(Language::polish, why)) << why;
    std::ifstream in(std::string(GAME_LOCALE) + "/pl/LC_MESSAGES/paddleball.mo", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A reading separate from the one use_language made; it belongs to this test, which has to
    // free it.
    const Catalogue* polish = read_catalogue(bytes);
    ASSERT_NE(polish, nullptr);
    for (unsigned long n = 0; n <= 1000; ++n) {
        // Asked directly, because trn falls back to the code's own forms when the catalogue has
        // none, and a missing entry would then look like agreement. Here it shows as null.
        const char* form = catalogue_plural(*polish, nullptr, one, n);
        ASSERT_NE(form, nullptr) << n;
        EXPECT_EQ(code[n], form) << n;
        EXPECT_EQ(code[n], trn(one, few, many, n)) << n;
    }
    EXPECT_STREQ(tr("Dwóch graczy"), "Dwóch graczy");
    free_catalogue(polish);
    start_translations_in("/nonexistent");
}

// Every (text, translation) pair of a compiled catalogue, by its tables.
static std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& mo) {
    auto word = [&](size_t at) {
        // Read as unsigned char: where plain char is signed, a byte above 0x7f would widen to a
        // negative number and spoil the other bytes of the word. Offsets are not checked, so the
        // catalogue has to be sound already.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(mo.data()) + at;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    std::vector<std::pair<std::string, std::string>> out;
    const std::uint32_t n = word(8), originals = word(12), translations = word(16);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Cut by the length in the table and not at the first NUL, so a count keeps all its forms
        // and the caller can find the NUL between them.
        out.emplace_back(mo.substr(word(originals + 8 * i + 4), word(originals + 8 * i)),
                         mo.substr(word(translations + 8 * i + 4), word(translations + 8 * i)));
    }
    return out;
}

// The characters of a UTF-8 text (the catalogue's check has found it valid).
static std::vector<std::uint32_t> characters_of(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        // The mask drops the marker bits of the first byte: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. For "ą", c4 85, this leaves 4, and the next byte makes it 4 << 6 | 5 =
        // 0x105.
        std::uint32_t code = n == 1 ? c : c & (0xff >> (n + 1));
        for (int k = 1; k < n && i + k < text.size(); ++k) {
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        out.push_back(code);
        i += static_cast<size_t>(n);
    }
    return out;
}

// Each language the game lists has its catalogue, built; every character
// of every translation is one the library's font draws (the typography a
// translator may type, such as curly quotes, dashes, an ellipsis or a
// no-break space, is not); no Polish letter is left in another language;
// the help's lines keep to 80 columns; every form of every count is there.
TEST(Catalogue, EveryLanguageIsBuiltDrawnByTheFontAndFitsItsPlaces) {
    // SYSTEM_NONE starts the library without a display, which is enough to ask its built-in font
    // for its ranges.
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, nullptr), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> drawn;
    for (int r = 0; r < get_font_ranges(font); ++r) {
        drawn.emplace_back(static_cast<std::uint32_t>(get_font_range_begin(font, r)),
                           static_cast<std::uint32_t>(get_font_range_end(font, r)));
    }
    ASSERT_FALSE(drawn.empty());
    // ó is not in the list, since Czech and Portuguese write it too.
    const std::u32string polish_letters = U"ąćęłńśźżĄĆĘŁŃŚŹŻ";
    for (int l = 0; l < LANGUAGES; ++l) {
        const Language language = static_cast<Language>(l);
        SCOPED_TRACE(language_code(language));
        std::ifstream in(std::string(GAME_LOCALE) + "/" + language_code(language) +
                             "/LC_MESSAGES/paddleball.mo",
                         std::ios::binary);
        const std::string mo((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(
            catalogue_is_sound(reinterpret_cast<const unsigned char*>(mo.data()), mo.size()))
            << "no sound catalogue";
        const Catalogue* catalogue = read_catalogue(mo);
        ASSERT_NE(catalogue, nullptr) << "its plural rule";
        int texts = 0;
        for (const auto& [original, translation] : pairs_of(mo)) {
            if (original.empty()) {
                continue; // the header
            }
            ++texts;
            for (const std::uint32_t c : characters_of(translation)) {
                const bool in_font = std::any_of(drawn.begin(), drawn.end(), [c](const auto& r) {
                    return c >= r.first && c <= r.second;
                });
                // A line break and the NUL between the forms of a count are not drawn, so the font
                // need not have them.
                EXPECT_TRUE(c == '\n' || c == '\0' || in_font)
                    << "U+" << std::hex << c << " in: " << translation;
                if (language != Language::polish) {
                    EXPECT_EQ(polish_letters.find(static_cast<char32_t>(c)), std::u32string::npos)
                        << "a Polish letter in: " << translation;
                }
            }
            // rfind with position 0 looks only at the start, so this picks the texts that begin
            // with "Użycie".
            if (original.rfind("Użycie", 0) == 0) {
                size_t line_start = 0;
                // Runs one step past the last character so that a final line without a line break
                // is measured too. The width is counted in characters, as an accented letter takes
                // two bytes but one column.
                for (size_t at = 0; at <= translation.size(); ++at) {
                    if (at == translation.size() || translation[at] == '\n') {
                        const std::string line = translation.substr(line_start, at - line_start);
                        EXPECT_LE(characters_of(line).size(), 80u) << line;
                        line_start = at + 1;
                    }
                }
            }
            const size_t cut = original.find('\0');
            // A NUL inside the original marks a count: the singular before it is the key for the
            // lookup, the plural after it is the text whose conversions each form must match.
            if (cut != std::string::npos) {
                // A count: every form its rule can name, each fitting the text.
                for (unsigned long n = 0; n <= 200; ++n) {
                    const char* form =
                        catalogue_plural(*catalogue, nullptr, original.substr(0, cut).c_str(), n);
                    ASSERT_NE(form, nullptr) << original << " for " << n;
                    EXPECT_TRUE(translation_fits(original.c_str() + cut + 1, form)) << form;
                }
            }
        }
        EXPECT_GT(texts, 300);
        free_catalogue(catalogue);
    }
}
