// The texts of the match's bar in every language, against their room.
// The language in use is the process's: each test leaves it Polish.
#include "translation.h"
#include "watch_game.h"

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
