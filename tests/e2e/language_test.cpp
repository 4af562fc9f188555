// The game in the player's language on a real X server: every screen of
// the front end walked in each of its languages (every line fitting its
// screen, no Polish left in another language), the language setting
// applied at once and kept, and the bare game Polish on any desktop.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "catalogue.h"
#include "menu_game.h"
#include "translation.h"

#include <cstdio>

#include <set>

// A desktop in each language; their locales are not made on this machine
// (only C, C.UTF-8 and POSIX are), as on many.
struct Tongue {
    const char* lang;
    bool english;
};
static const Tongue POLISH{"pl_PL.UTF-8", false};
static const Tongue ENGLISH{"en_US.UTF-8", true};

// The texts of one walk, each screen's text once, and the words it looks
// for in the walk's language, from the game's own catalogue of it.
struct Walk {
    MenuGame& g;
    const Catalogue* words; // null: Polish, the texts themselves
    std::set<std::string> seen;
    std::string say(const char* pl) const {
        const char* t = words ? catalogue_text(*words, nullptr, pl) : nullptr;
        return t ? t : pl;
    }
    // A key's name, as the settings show it.
    std::string key(const char* pl) const {
        const char* t = words ? catalogue_text(*words, "klawisz", pl) : nullptr;
        return t ? t : pl;
    }
    // Waits for `part` in the screen's text, keeps the text.
    bool shows(const std::string& part, int timeout_ms = 5000) {
        const bool ok = g.shows(part, timeout_ms);
        seen.insert(g.text());
        return ok;
    }
    bool choose(const char* pl) {
        const bool ok = g.choose(say(pl));
        seen.insert(g.text());
        return ok;
    }
    // Every item of the menu lit once, the screen read each time.
    void light_every_item(int items) {
        for (int i = 0; i < items; ++i) {
            g.tap("Down");
            sleep_ms(80);
            seen.insert(g.text());
        }
    }
};

static std::string title(const std::string& text) {
    return "title " + text;
}

// A text's start, up to its first colon: what a wrapped line surely holds.
static std::string start_of(const std::string& text) {
    return text.substr(0, text.find(':'));
}

static std::string filled(const std::string& format, int n, const std::string& s) {
    char line[256];
    std::snprintf(line, sizeof line, format.c_str(), n, s.c_str());
    return line;
}

// Every screen of the front end walked on a desktop of the language: the
// level's values, every network screen, the replays, every setting, a
// key's wait and a key refused, a match and its pause. Every line fits its
// screen (MenuGame fails on one that does not), and a language that is not
// Polish shows no Polish letter but in Polish's own name.
static void walk_every_screen(Language language, const char* lang) {
    SCOPED_TRACE(lang);
    const Catalogue* words = nullptr;
    if (language != Language::polish) {
        words = read_catalogue(slurp(std::string(BUILD_DIR) + "/locale/" + language_code(language) +
                                     "/LC_MESSAGES/paddleball.mo"));
        ASSERT_NE(words, nullptr) << "the catalogue of " << language_code(language);
    }
    MenuGame g("[network]\nbroker = 127.0.0.1:1\n", true);
    g.env["LANG"] = lang;
    Walk w{g, words, {}};
    // A port of its own: walks run beside other games that wait on the usual one.
    g.start({"--port", std::to_string(24300 + static_cast<int>(language))});
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(w.shows("title paddleball")) << g.text();
    EXPECT_TRUE(w.shows(w.say("Dwóch graczy"))) << g.text();

    ASSERT_TRUE(w.choose("Z komputerem"));
    ASSERT_TRUE(w.shows(title(w.say("Z komputerem")))) << g.text();
    // The side's keys on a line of their own (the left side's by default).
    char keys[256];
    std::snprintf(keys, sizeof keys, w.say("Twoje klawisze: %s, %s, %s.").c_str(), "W", "S", "F");
    EXPECT_TRUE(w.shows(std::string("line ") + keys)) << g.text();
    w.light_every_item(1); // to the level
    for (int i = 0; i < 5; ++i) {
        g.tap("Right");
        sleep_ms(80);
        w.seen.insert(g.text());
    }
    w.light_every_item(6);
    g.tap("Escape");
    ASSERT_TRUE(w.shows("title paddleball"));

    // The network's screens, each left by Escape.
    struct Sub {
        const char* item;
        std::string shows;
    };
    const Sub network[] = {
        {"Dołącz do gry", title(w.say("Dołącz do gry"))},
        {"Dołącz kodem", title(w.say("Dołącz kodem"))},
        {"Oglądaj mecz", title(w.say("Oglądaj mecz"))},
        {"Oglądaj kodem", title(w.say("Oglądaj kodem"))},
        {"Czekaj na drugiego gracza", w.say("Escape kończy.")},
        // The broker refuses at once: the refusal's note, the longest line.
        {"Graj przez internet", "note "},
        {"Graj z kimś teraz", "note "},
    };
    const std::string network_title = title(w.say("Przez sieć"));
    for (const Sub& s : network) {
        SCOPED_TRACE(s.item);
        if (!g.shows(network_title, 300)) {
            ASSERT_TRUE(w.choose("Przez sieć")) << g.text();
        }
        ASSERT_TRUE(w.shows(network_title)) << g.text();
        ASSERT_TRUE(w.choose(s.item)) << g.text();
        ASSERT_TRUE(w.shows(s.shows, 10000)) << g.text();
        sleep_ms(300);
        w.seen.insert(g.text());
        g.tap("Escape");
        for (int i = 0; i < 3 && !g.shows(network_title, 1000) && !g.shows("title paddleball", 200);
             ++i) {
            g.tap("Escape");
        }
    }
    for (int i = 0; i < 3 && !g.shows("title paddleball", 1000); ++i) {
        g.tap("Escape");
    }

    ASSERT_TRUE(w.choose("Powtórki"));
    ASSERT_TRUE(w.shows(start_of(w.say("Nie ma jeszcze nagrań: Ustawienia, Nagrywaj każdy mecz."))))
        << g.text();
    g.tap("Escape");
    ASSERT_TRUE(w.shows("title paddleball"));

    // The settings, every item lit; a key's wait, and a key refused.
    ASSERT_TRUE(w.choose("Ustawienia"));
    ASSERT_TRUE(w.shows(title(w.say("Ustawienia")))) << g.text();
    // The keys by their names in the language, the letters as they are.
    EXPECT_TRUE(w.shows(filled(w.say("Gracz %d, %s"), 2, w.say("w górę")) + ": " +
                        w.key("Strzałka w górę")))
        << g.text();
    EXPECT_TRUE(w.shows(filled(w.say("Gracz %d, %s"), 2, w.say("serwis")) + ": " + w.key("Spacja")))
        << g.text();
    EXPECT_TRUE(w.shows(filled(w.say("Gracz %d, %s"), 1, w.say("w górę")) + ": W")) << g.text();
    w.light_every_item(17);
    ASSERT_TRUE(g.choose(filled(w.say("Gracz %d, %s"), 1, w.say("w górę"))));
    ASSERT_TRUE(w.shows(title(w.say("Nowy klawisz")))) << g.text();
    g.tap("Down"); // player 2's
    ASSERT_TRUE(w.shows(filled(w.say("gracz %d, %s"), 2, w.say("w dół")))) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(w.shows("title paddleball"));

    // A match, its pause.
    ASSERT_TRUE(w.choose("Dwóch graczy"));
    ASSERT_TRUE(w.shows("match 0:0"));
    g.tap("Escape");
    ASSERT_TRUE(w.shows(title(w.say("Pauza")))) << g.text();
    ASSERT_TRUE(w.choose("Menu"));
    ASSERT_TRUE(w.shows("title paddleball"));
    ASSERT_TRUE(w.choose("Wyjście"));
    EXPECT_EQ(g.game->wait_exit(5000), 0) << g.game->stderr_text();
    EXPECT_EQ(g.game->stderr_text().find("katalog"), std::string::npos)
        << "its catalogue read: " << g.game->stderr_text();

    EXPECT_GT(w.seen.size(), 40u) << "every screen, and its items lit";
    if (language != Language::polish) {
        // Nothing Polish is left but Polish's own name.
        for (const std::string& text : w.seen) {
            std::string rest = text;
            for (size_t at; (at = rest.find("polski")) != std::string::npos;) {
                rest.erase(at, 6);
            }
            for (const char* letter : {"ą", "ć", "ę", "ł", "ń", "ś", "ź", "ż", "Ł", "Ś", "Ż"}) {
                EXPECT_EQ(rest.find(letter), std::string::npos) << letter << " in\n" << text;
            }
            if (language == Language::english) {
                EXPECT_EQ(rest.find("ó"), std::string::npos) << text;
            }
        }
    }
    free_catalogue(words);
}

struct WalkRow {
    Language language;
    const char* lang; // the desktop's LANG
};
class EveryScreen : public ::testing::TestWithParam<WalkRow> {};

TEST_P(EveryScreen, FitsItsScreenAndSpeaksTheLanguage) {
    walk_every_screen(GetParam().language, GetParam().lang);
}

INSTANTIATE_TEST_SUITE_P(Language, EveryScreen,
                         ::testing::Values(WalkRow{Language::polish, "pl_PL.UTF-8"},
                                           WalkRow{Language::english, "en_US.UTF-8"},
                                           WalkRow{Language::german, "de_DE.UTF-8"},
                                           WalkRow{Language::french, "fr_CA.UTF-8"},
                                           WalkRow{Language::spanish, "es_ES.UTF-8"},
                                           WalkRow{Language::italian, "it_IT.UTF-8"},
                                           WalkRow{Language::portuguese, "pt_BR.UTF-8"},
                                           WalkRow{Language::czech, "cs_CZ.UTF-8"}),
                         [](const ::testing::TestParamInfo<WalkRow>& r) {
                             return std::string(language_code(r.param.language));
                         });

// The setting "Język": English chosen on a Polish desktop speaks at once,
// is kept and speaks again the next time; an unknown language in the file
// is automatic.
TEST(Language, TheLanguageSettingSpeaksAtOnceAndIsKept) {
    MenuGame g;
    g.env["LANG"] = POLISH.lang;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.choose("Ustawienia"));
    ASSERT_TRUE(g.choose("Język")) << g.text();
    ASSERT_TRUE(g.shows("Język: polski")) << "automatic, then Polish: " << g.text();
    g.tap("Return");
    ASSERT_TRUE(g.shows("title Settings")) << "English at once, on the same screen: " << g.text();
    EXPECT_TRUE(g.shows("> Language: English")) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(g.shows("Two players")) << g.text();
    ASSERT_TRUE(g.choose("Two players"));
    ASSERT_TRUE(g.shows("match 0:0"));
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Paused")) << "the menu's match speaks it too: " << g.text();
    ASSERT_TRUE(g.choose("Menu"));
    ASSERT_TRUE(g.choose("Quit"));
    ASSERT_EQ(g.game->wait_exit(5000), 0) << g.game->stderr_text();
    EXPECT_NE(slurp(g.settings_path()).find("language = english\n"), std::string::npos)
        << slurp(g.settings_path());

    g.start();
    ASSERT_NE(g.win, 0u);
    EXPECT_TRUE(g.shows("Two players")) << "kept: " << g.text();
    ASSERT_TRUE(g.choose("Quit"));
    ASSERT_EQ(g.game->wait_exit(5000), 0) << g.text() << g.game->stderr_text();

    for (const Tongue& t : {POLISH, ENGLISH}) {
        SCOPED_TRACE(t.lang);
        g.put_settings_file("[window]\nlanguage = klingon\n");
        g.env["LANG"] = t.lang;
        g.start();
        ASSERT_NE(g.win, 0u);
        EXPECT_TRUE(g.shows(t.english ? "Two players" : "Dwóch graczy")) << g.text();
        ASSERT_TRUE(g.choose(t.english ? "Quit" : "Wyjście"));
        ASSERT_EQ(g.game->wait_exit(5000), 0);
    }
}

// The bare game reads no locale: on an English desktop its texts are the
// Polish ones byte for byte (a missing picture's box), while any option
// makes it speak English.
TEST(Language, TheBareGameIsPolishOnAnEnglishDesktop) {
    XClient x;
    for (const bool bare : {true, false}) {
        SCOPED_TRACE(bare ? "no option" : "--scale 1");
        forget_boxes();
        MediaDir media;
        put_fixture_media(media);
        media.remove("sprites/ball.bmp");
        std::vector<std::string> cmd = {env_or_die("E2E_GAME")};
        if (!bare) {
            cmd.insert(cmd.end(), {"--scale", "1"});
        }
        GameProcess game(media.path, {{"LANG", ENGLISH.lang}, {"LANGUAGE", "en"}}, cmd);
        const Window box = x.wait_for_window(GAME_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        const std::vector<BoxRecord> boxes = boxes_shown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  bare ? "nie mogę załadować obrazka Ball!" : "cannot load the picture Ball!");
        x.focus(box);
        x.tap("Return");
        EXPECT_EQ(game.wait_exit(5000), 0);
    }
}
