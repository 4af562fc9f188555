// The texts drawn in tight places, in every language, against their room:
// the match's bar, the settings' rows with the keys' names in them.
// The language in use is the process's: each test leaves it Polish.
#include "key_character.h"
#include "key_names.h"
#include "match.h"
#include "translation.h"
#include "watch_game.h"

#include <allegro.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Characters, not bytes: the texts are UTF-8.
static size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Everything drawn in the corner of the match's bar, between the left
// score and the credit (x 130 to 290: 20 characters of the font), fits in
// every language, with the widest values it takes there.
TEST(Catalogue, EveryTextOfTheBarsCornerFitsItsRoomInEveryLanguage) {
    const size_t corner_characters = 20;
    start_translations_in(GAME_LOCALE);
    std::string why;
    for (int l = 0; l < LANGUAGES; ++l) {
        const Language language = static_cast<Language>(l);
        SCOPED_TRACE(language_code(language));
        ASSERT_TRUE(use_language(language, why)) << why;
        std::vector<std::string> lines = {
            fill(tr("serwer %d ms"), 999), fill(tr("wprost %d ms"), 999),
            " · " + fill(tr("%d ogl"), 8), tr("Reguły arkadowe"), watcher_lead_line()};
        for (unsigned long n : {1ul, 2ul, 5ul, 8ul, 22ul}) {
            lines.push_back(fill(trn("%d osoba ogląda", "%d osoby oglądają", "%d osób ogląda", n),
                                 static_cast<int>(n)));
        }
        for (const std::string& line : lines) {
            EXPECT_LE(characters(line), corner_characters) << line;
        }
    }
    use_language(Language::polish, why);
}

// The keys' names in the player's language, the same way in every menu:
// the named keys translated, a letter or a sign as the layout prints it.
TEST(Catalogue, KeysAreNamedInThePlayersLanguage) {
    start_translations_in(GAME_LOCALE);
    std::string why;
    struct Row {
        Language language;
        const char* up;
        const char* space;
    };
    const Row rows[] = {{Language::polish, "Strzałka w górę", "Spacja"},
                        {Language::english, "Up Arrow", "Space"},
                        {Language::german, "Pfeil hoch", "Leertaste"},
                        {Language::french, "Flèche haut", "Espace"},
                        {Language::czech, "Šipka nahoru", "Mezerník"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(language_code(r.language));
        ASSERT_TRUE(use_language(r.language, why)) << why;
        EXPECT_EQ(key_name(KEY_UP), r.up);
        EXPECT_EQ(key_name(KEY_SPACE), r.space);
        EXPECT_EQ(key_name(KEY_5_PAD), "Num 5");
    }
    use_language(Language::polish, why);
    // Signs and letters from the names X gives their symbols.
    EXPECT_EQ(key_character("comma"), ",");
    EXPECT_EQ(key_character("w"), "W");
    EXPECT_EQ(key_character("odiaeresis"), "Ö");
    EXPECT_EQ(key_character("ssharp"), "ß");
    EXPECT_EQ(key_character("Up"), "") << "a named key is not a sign";
    EXPECT_EQ(key_character("dead_acute"), "");
    EXPECT_EQ(key_character("no such symbol"), "");
}

// A settings row, "Gracz 2, w górę: Strzałka w górę", at the menu's large
// size holds 32 characters: with the default keys every row of every
// language fits, so the settings are drawn large.
TEST(Catalogue, EverySettingsRowWithTheDefaultKeysFitsTheLargeSize) {
    const size_t row_characters = 32;
    start_translations_in(GAME_LOCALE);
    std::string why;
    const char* const controls[] = {"w górę", "w dół", "serwis"};
    for (int l = 0; l < LANGUAGES; ++l) {
        const Language language = static_cast<Language>(l);
        SCOPED_TRACE(language_code(language));
        ASSERT_TRUE(use_language(language, why)) << why;
        for (int p = 0; p < 2; ++p) {
            const int keys[] = {USUAL_KEYS[p].up, USUAL_KEYS[p].down, USUAL_KEYS[p].serve};
            for (int c = 0; c < 3; ++c) {
                const std::string row =
                    fill(tr("Gracz %d, %s"), p + 1, tr(controls[c])) + ": " + key_name(keys[c]);
                EXPECT_LE(characters(row), row_characters) << row;
            }
        }
        for (const char* row :
             {tr("Domyślne klawisze"), tr("Oprawa meczu"), tr("Obcy tylko przez pośrednika")}) {
            for (const char* value : {tr("tak"), tr("nie")}) {
                const std::string whole = std::string(row) + ": " + value;
                EXPECT_LE(characters(whole), row_characters) << whole;
            }
        }
        EXPECT_LE(characters(tr("Okno")) + 2 + characters(tr("jak największe")), row_characters);
    }
    use_language(Language::polish, why);
}
