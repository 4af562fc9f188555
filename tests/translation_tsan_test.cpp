// The language switched while other threads speak: threads that translate
// texts and counts without pause (as the network's and the broker's
// threads may put a line together at any moment) while this one walks
// through every language, again and again, its catalogue read the first
// time. Run under ThreadSanitizer, which reports any unsynchronised
// access; every text a speaking thread gets is one of the game's.
#include "translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(TranslationThreads, TheLanguageSwitchesWhileOtherThreadsSpeak) {
    start_translations_in(GAME_LOCALE);
    std::atomic<bool> done{false};
    std::atomic<long> spoken{0}, strange{0};
    std::vector<std::thread> speakers;
    for (int t = 0; t < 4; ++t) {
        speakers.emplace_back([&] {
            while (!done.load()) {
                const char* title = tr("Ustawienia");
                const char* count = trn("%d osoba ogląda", "%d osoby oglądają", "%d osób ogląda",
                                        static_cast<unsigned long>(spoken.load() % 30));
                const std::string line = fill(tr("Łączę się z %s..."), "example.org");
                if (!title || !*title || !count || std::strstr(count, "%d") == nullptr ||
                    line.find("example.org") == std::string::npos) {
                    ++strange;
                }
                ++spoken;
            }
        });
    }
    std::string why;
    for (int round = 0; round < 40; ++round) {
        for (int l = 0; l < LANGUAGES; ++l) {
            EXPECT_TRUE(use_language(static_cast<Language>(l), why)) << why;
            std::this_thread::yield();
        }
    }
    done.store(true);
    for (std::thread& s : speakers) {
        s.join();
    }
    EXPECT_GT(spoken.load(), 0);
    EXPECT_EQ(strange.load(), 0);
}
