// The game in the player's language on a real X server: every screen of
// the front end walked in English and in Polish (every line fitting its
// screen, no Polish left in English), the language setting applied at once
// and kept, and the bare game Polish on any desktop.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "menu_game.h"

#include <set>

// A desktop in each language; the English one's locale is not made on
// this machine (only C, C.UTF-8 and POSIX are), as on many.
struct Tongue {
    const char* lang;
    bool english;
};
static const Tongue POLISH{"pl_PL.UTF-8", false};
static const Tongue ENGLISH{"en_US.UTF-8", true};

// The texts of one walk, each screen's text once.
struct Walk {
    MenuGame& g;
    bool english;
    std::set<std::string> seen;
    const char* say(const char* pl, const char* en) const { return english ? en : pl; }
    // Waits for `part` in the screen's text, keeps the text.
    bool shows(const std::string& part, int timeout_ms = 5000) {
        const bool ok = g.shows(part, timeout_ms);
        seen.insert(g.text());
        return ok;
    }
    bool choose(const char* pl, const char* en) {
        const bool ok = g.choose(say(pl, en));
        seen.insert(g.text());
        return ok;
    }
    // Every item of the menu lit once (its value changed with Right
    // `turns` times where it has values), the screen read each time.
    void light_every_item(int items) {
        for (int i = 0; i < items; ++i) {
            g.tap("Down");
            sleep_ms(80);
            seen.insert(g.text());
        }
    }
};

static void walk_every_screen(const Tongue& t) {
    SCOPED_TRACE(t.lang);
    MenuGame g("[network]\nbroker = 127.0.0.1:1\n", true);
    g.env["LANG"] = t.lang;
    Walk w{g, t.english, {}};
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(w.shows("title paddleball")) << g.text();
    EXPECT_TRUE(w.shows(w.say("Dwóch graczy", "Two players"))) << g.text();

    ASSERT_TRUE(w.choose("Z komputerem", "Against the computer"));
    ASSERT_TRUE(w.shows(w.say("title Z komputerem", "title Against the computer"))) << g.text();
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
        const char *pl, *en, *shows_pl, *shows_en;
    };
    const Sub network[] = {
        {"Dołącz do gry", "Join a game", "title Dołącz do gry", "title Join a game"},
        {"Dołącz kodem", "Join by code", "title Dołącz kodem", "title Join by code"},
        {"Oglądaj mecz", "Watch a match", "title Oglądaj mecz", "title Watch a match"},
        {"Oglądaj kodem", "Watch by code", "title Oglądaj kodem", "title Watch by code"},
        {"Czekaj na drugiego gracza", "Wait for the other player", "Escape kończy.",
         "Escape ends."},
        // The broker refuses at once: the refusal's note, the longest line.
        {"Graj przez internet", "Play over the internet", "note ", "note "},
    };
    for (const Sub& s : network) {
        SCOPED_TRACE(s.en);
        if (!g.shows(w.say("title Przez sieć", "title Network"), 300)) {
            ASSERT_TRUE(w.choose("Przez sieć", "Network")) << g.text();
        }
        ASSERT_TRUE(w.shows(w.say("title Przez sieć", "title Network"))) << g.text();
        ASSERT_TRUE(w.choose(s.pl, s.en)) << g.text();
        ASSERT_TRUE(w.shows(w.say(s.shows_pl, s.shows_en), 10000)) << g.text();
        sleep_ms(300);
        w.seen.insert(g.text());
        g.tap("Escape");
        for (int i = 0; i < 3 && !g.shows(w.say("title Przez sieć", "title Network"), 1000) &&
                        !g.shows("title paddleball", 200);
             ++i) {
            g.tap("Escape");
        }
    }
    for (int i = 0; i < 3 && !g.shows("title paddleball", 1000); ++i) {
        g.tap("Escape");
    }

    ASSERT_TRUE(w.choose("Powtórki", "Replays"));
    ASSERT_TRUE(w.shows(w.say("Nie ma jeszcze nagrań", "No recordings yet"))) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(w.shows("title paddleball"));

    // The settings, every item lit; a key's wait, and a key refused.
    ASSERT_TRUE(w.choose("Ustawienia", "Settings"));
    ASSERT_TRUE(w.shows(w.say("title Ustawienia", "title Settings"))) << g.text();
    w.light_every_item(17);
    ASSERT_TRUE(w.choose("Gracz 1, w górę", "Player 1, up"));
    ASSERT_TRUE(w.shows(w.say("title Nowy klawisz", "title New key"))) << g.text();
    g.tap("Down"); // player 2's
    ASSERT_TRUE(w.shows(w.say("ma już gracz 2, w dół", "is already player 2, down"))) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(w.shows("title paddleball"));

    // A match, its pause.
    ASSERT_TRUE(w.choose("Dwóch graczy", "Two players"));
    ASSERT_TRUE(w.shows("match 0:0"));
    g.tap("Escape");
    ASSERT_TRUE(w.shows(w.say("title Pauza", "title Paused"))) << g.text();
    ASSERT_TRUE(w.choose("Menu", "Menu"));
    ASSERT_TRUE(w.shows("title paddleball"));
    ASSERT_TRUE(w.choose("Wyjście", "Quit"));
    EXPECT_EQ(g.game->wait_exit(5000), 0) << g.game->stderr_text();

    EXPECT_GT(w.seen.size(), 40u) << "every screen, and its items lit";
    if (t.english) {
        // Nothing Polish is left in English but Polish's own name.
        for (const std::string& text : w.seen) {
            std::string rest = text;
            for (size_t at; (at = rest.find("polski")) != std::string::npos;) {
                rest.erase(at, 6);
            }
            for (const char* letter :
                 {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż", "Ł", "Ś", "Ż"}) {
                EXPECT_EQ(rest.find(letter), std::string::npos) << letter << " in\n" << text;
            }
        }
    }
}

TEST(Language, EveryScreenInPolishFitsItsScreen) {
    walk_every_screen(POLISH);
}

TEST(Language, EveryScreenInEnglishFitsItsScreenAndIsEnglish) {
    walk_every_screen(ENGLISH);
}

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
