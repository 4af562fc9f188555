// The front end (--menu) in a real X server with real key events and the
// mouse: every screen reached and read back (its text, written by the game
// as it draws, and its pixels), matches started from it, the pause, the
// rematch, the settings and what becomes of a damaged settings file.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "home_net.h"
#include "menu_game.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The lit item's band: the rows of the picture (at `scale`) where a run of
// at least 200 pixels of the band's colour lies, the first of them, and
// the widest run, in picture pixels.
struct Band {
    int top = -1, rows = 0, widest = 0;
};
static Band lit_band(const Image& img, int scale, bool (*colour)(const Rgb&)) {
    Band b;
    for (int y = 0; y < img.h; y += scale) {
        int run = 0, best = 0;
        for (int x = 0; x < img.w; x += scale) {
            run = colour(img.at(x, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
        if (best >= 200) {
            b.top = b.top < 0 ? y / scale : b.top;
            b.rows = y / scale - b.top + 1;
            b.widest = std::max(b.widest, best);
        }
    }
    return b;
}
static bool is_fixture_red(const Rgb& p) {
    return p.r > 240 && p.g < 16 && p.b < 16;
}

// The title's seven items in their order, each screen reached and left, an
// item lit by the mouse and chosen by a click.
TEST(Menu, EveryScreenIsReachedByKeysAndByTheMouse) {
    MenuGame g;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball")) << g.text();
    const std::string title = g.text();
    const char* items[] = {"Dwóch graczy", "Z komputerem", "Pokaz",  "Przez sieć",
                           "Powtórki",     "Ustawienia",   "Wyjście"};
    size_t at = 0;
    for (const char* item : items) {
        const size_t found = title.find(item, at);
        EXPECT_NE(found, std::string::npos) << item << " in order:\n" << title;
        at = found == std::string::npos ? at : found;
    }
    struct Sub {
        const char* item;
        const char* title;
    };
    for (const Sub& s :
         {Sub{"Z komputerem", "title Z komputerem"}, Sub{"Przez sieć", "title Przez sieć"},
          Sub{"Powtórki", "title Powtórki"}, Sub{"Ustawienia", "title Ustawienia"}}) {
        ASSERT_TRUE(g.choose(s.item)) << s.item << "\n" << g.text();
        EXPECT_TRUE(g.shows(s.title)) << g.text();
        g.tap("Escape");
        EXPECT_TRUE(g.shows("title paddleball")) << s.item << ": Escape goes back";
    }
    // The pointer over the third item lights it; a click chooses it. The
    // items are as high as the band under the first, lit at the start, and
    // follow one another; the band is in the left paddle's colour (the
    // fixture's red).
    for (int i = 0; i < 8 && !g.shows("> Dwóch graczy", 300); ++i) {
        g.tap("Down");
    }
    sleep_ms(200); // the picture follows the text
    Band first{};
    for (int i = 0; i < 100 && first.rows == 0; ++i) {
        first = lit_band(g.x.capture(g.win), 1, is_fixture_red);
        sleep_ms(20);
    }
    ASSERT_GT(first.rows, 20) << "the band under the first item";
    const int item_h = first.rows + 4; // the band leaves two rows above, two below
    const int third_y = first.top - 2 + 2 * item_h + item_h / 2;
    g.x.point_at(g.win, 320, third_y);
    EXPECT_TRUE(g.shows("> Pokaz")) << g.text();
    Band lit{};
    for (int i = 0; i < 100 && !(lit.top <= third_y && third_y < lit.top + lit.rows); ++i) {
        lit = lit_band(g.x.capture(g.win), 1, is_fixture_red);
        sleep_ms(20);
    }
    EXPECT_TRUE(lit.top <= third_y && third_y < lit.top + lit.rows) << "the band under the pointer";
    EXPECT_GT(lit.widest, 280) << "across the panel";
    g.x.click();
    EXPECT_TRUE(g.shows("match demo")) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza")) << g.text();
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// The top of the left (red) paddle, or -1.
static int top_of_red(const Image& img) {
    for (int y = 0; y < img.h; ++y) {
        const Rgb& p = img.at(20, y);
        if (p.r > 200 && p.g < 40 && p.b < 40) {
            return y;
        }
    }
    return -1;
}

// How many rows of the picture hold what is drawn large (a score, a code):
// the light yellow of large text, at least 3 pixels of it a row.
static int large_text_rows(const Image& img) {
    int rows = 0;
    for (int y = 0; y < img.h; ++y) {
        int n = 0;
        for (int x = 0; x < img.w; ++x) {
            const Rgb& p = img.at(x, y);
            n += p.r > 245 && p.g > 230 && p.g < 250 && p.b > 150 && p.b < 170;
        }
        rows += n >= 3;
    }
    return rows;
}

// A match against the computer, started from the menu, played to its end
// in the window; "Rewanż" starts the same kind of match at 0:0, and the
// pause menu's "Menu" goes back to the title.
TEST(Menu, AComputerMatchEndsInTheWindowAndARematchStartsAtNil) {
    MenuGame g("[play]\nlevel = hard\nside = left\n", true);
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball")) << g.text();
    ASSERT_TRUE(g.choose("Z komputerem"));
    ASSERT_TRUE(g.shows("Poziom: trudny")) << g.text();
    ASSERT_TRUE(g.choose("Graj"));
    ASSERT_TRUE(g.shows("match 0:0")) << g.text();
    g.x.key("f", true); // the person serves whenever they hold the ball, and never moves
    const bool ended = g.shows("title Wygral gracz 2!", 150000);
    g.x.key("f", false);
    ASSERT_TRUE(ended) << g.text();
    EXPECT_TRUE(g.shows(": 10\n", 100)) << "the final score: " << g.text();
    sleep_ms(300);
    EXPECT_GE(large_text_rows(g.x.capture(g.win)), 24) << "the score at 3x or larger";
    // No box comes: looked for as long as one would take to show.
    EXPECT_EQ(g.x.wait_for_window(GAME_TITLE, "Xmessage", 2000), 0u) << "no box";
    ASSERT_TRUE(g.choose("Rewanż"));
    EXPECT_TRUE(g.shows("match 0:0")) << g.text();
    sleep_ms(300);
    const Spot ball = find_ball(g.x.capture(g.win));
    EXPECT_EQ(ball.x, 30) << "player 1 holds the ball at the start of the new match";
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza")) << g.text();
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_TRUE(g.shows("title paddleball")) << g.text();
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// Escape holds the match (the ball stands still, behind the pause menu);
// "Wznów" goes on from the same state.
TEST(Menu, EscapeHoldsTheMatchAndResumeGoesOnFromTheSameState) {
    MenuGame g;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Pokaz"));
    ASSERT_TRUE(g.shows("match demo"));
    // Until the ball is in play, away from the panel's edge.
    Spot ball{-1, -1};
    for (int i = 0; i < 400; ++i) {
        ball = find_ball(g.x.capture(g.win));
        if (ball.x > 200 && ball.x < 440) {
            break;
        }
        sleep_ms(10);
    }
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza")) << g.text();
    // The field behind the panel: the paddles, where they stood, stand.
    const Image a = g.x.capture(g.win);
    sleep_ms(500);
    const Image b = g.x.capture(g.win);
    EXPECT_EQ(top_of_red(a), top_of_red(b)) << "held";
    EXPECT_TRUE(same_picture(a, b)) << "nothing moves while the pause menu is open";
    ASSERT_TRUE(g.choose("Wznów"));
    ASSERT_TRUE(g.shows("match\n")) << g.text();
    // Play goes on: the picture changes again, from where it stood.
    EXPECT_TRUE(g.x.changes_from(g.win, b, 1000)) << "the match goes on";
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza"));
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// A key rebound in the settings moves the paddle in the next match, and
// the old key no longer does; one already used elsewhere is refused,
// naming where.
TEST(Menu, AReboundKeyMovesThePaddleAndTheOldOneNoLonger) {
    MenuGame g;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Ustawienia"));
    ASSERT_TRUE(g.choose("Gracz 1, w górę"));
    ASSERT_TRUE(g.shows("naciśnij nowy klawisz")) << g.text();
    g.tap("Down"); // player 2's
    EXPECT_TRUE(g.shows("note Klawisz Strzałka w dół jest już zajęty: gracz 2, w dół."))
        << g.text();
    ASSERT_TRUE(g.choose("Gracz 1, w górę"));
    ASSERT_TRUE(g.shows("naciśnij nowy klawisz"));
    g.tap("q");
    ASSERT_TRUE(g.shows("> Gracz 1, w górę: Q")) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Dwóch graczy"));
    ASSERT_TRUE(g.shows("match 0:0"));
    sleep_ms(200);
    const int start = top_of_red(g.x.capture(g.win));
    g.x.key("w", true);
    sleep_ms(300);
    g.x.key("w", false);
    sleep_ms(100);
    EXPECT_EQ(top_of_red(g.x.capture(g.win)), start) << "W no longer moves player 1";
    g.x.key("q", true);
    sleep_ms(300);
    g.x.key("q", false);
    sleep_ms(100);
    EXPECT_LT(top_of_red(g.x.capture(g.win)), start - 40) << "Q moves player 1 up";
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza"));
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_EQ(g.leave_through_title(), 0);
    EXPECT_NE(slurp(g.settings_path()).find("player1_up = Q"), std::string::npos)
        << slurp(g.settings_path());
}

// A setting changed in the menu is there when the game starts again.
TEST(Menu, ASettingChangedIsThereTheNextTime) {
    MenuGame g;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Ustawienia"));
    for (int i = 0; i < 20 && !g.shows("> Muzyka", 200); ++i) {
        g.tap("Down");
    }
    g.tap("Left");
    g.tap("Left");
    ASSERT_TRUE(g.shows("> Muzyka: 8")) << g.text();
    // The arcade match's show, a switch like the others.
    ASSERT_TRUE(g.shows("Oprawa meczu: tak")) << g.text();
    ASSERT_TRUE(g.choose("Oprawa meczu"));
    ASSERT_TRUE(g.shows("Oprawa meczu: nie")) << g.text();
    EXPECT_EQ(g.leave_through_title(), 0);
    EXPECT_NE(slurp(g.settings_path()).find("music = 8"), std::string::npos);
    EXPECT_NE(slurp(g.settings_path()).find("show = no"), std::string::npos);
    g.start();
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Ustawienia"));
    EXPECT_TRUE(g.shows("Muzyka: 8")) << g.text();
    EXPECT_TRUE(g.shows("Oprawa meczu: nie")) << g.text();
    EXPECT_EQ(g.leave_through_title(), 0);
}

// The format byte of every recording the menu game made in its data folder.
static std::vector<int> formats_recorded(const MenuGame& g) {
    const std::string folder = g.media.path + "/data/paddleball/replays";
    std::vector<int> formats;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name).find(".replay") != std::string::npos) {
                std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
                char head[5] = {};
                in.read(head, 5);
                formats.push_back(head[4]);
            }
        }
        closedir(d);
    }
    return formats;
}

// "Zasady" in the settings: the arcade rules for the menu's matches, kept
// in the settings file, and a match recorded from the menu names them.
TEST(Menu, TheRulesChosenInTheSettingsPlayTheMenusMatches) {
    MenuGame g("[play]\nrecord = yes\n", true);
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Ustawienia"));
    ASSERT_TRUE(g.shows("Zasady: klasyczne")) << g.text();
    ASSERT_TRUE(g.choose("Zasady"));
    ASSERT_TRUE(g.shows("> Zasady: arkadowe")) << g.text();
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title paddleball")) << g.text();
    ASSERT_TRUE(g.choose("Dwóch graczy"));
    ASSERT_TRUE(g.shows("match 0:0")) << g.text();
    sleep_ms(1500);
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza")) << g.text();
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
    EXPECT_NE(slurp(g.settings_path()).find("rules = arcade"), std::string::npos);
    EXPECT_EQ(formats_recorded(g), std::vector<int>{4}) << "a recording of the arcade rules";
}

// A game joined from the menu plays by its host's rules, whichever its own
// settings say: a host of the arcade rules and a joiner of the classic ones
// play one match, which the joiner records by the arcade rules.
TEST(Menu, AGameJoinedFromTheMenuPlaysByTheHostsRules) {
    const std::string port = "24263";
    MenuGame host("[play]\nrules = arcade\n", true, true),
        joiner("[play]\nrecord = yes\n", true, true);
    host.start({"--port", port});
    joiner.start({"--port", port});
    ASSERT_NE(host.win, 0u);
    ASSERT_NE(joiner.win, 0u);
    ASSERT_TRUE(host.shows("title paddleball"));
    ASSERT_TRUE(host.choose("Przez sieć"));
    ASSERT_TRUE(host.shows("Zasady gospodarza: arkadowe")) << host.text();
    ASSERT_TRUE(host.choose("Czekaj na drugiego gracza"));
    ASSERT_TRUE(host.shows("Escape kończy."));
    ASSERT_TRUE(joiner.shows("title paddleball"));
    ASSERT_TRUE(joiner.choose("Przez sieć"));
    ASSERT_TRUE(joiner.shows("Zasady gospodarza: klasyczne")) << joiner.text();
    ASSERT_TRUE(joiner.choose("Dołącz do gry"));
    ASSERT_TRUE(joiner.shows("> Adres"));
    joiner.type("127.0.0.1");
    joiner.tap("Return");
    ASSERT_TRUE(host.shows("match 0:0", 15000)) << host.text() << joiner.text();
    ASSERT_TRUE(joiner.shows("match 0:0", 15000)) << joiner.text() << joiner.game->stderr_text();
    sleep_ms(1500);
    EXPECT_TRUE(text_in_corner(joiner.x.capture(joiner.win))) << "the joiner sees the rules";
    joiner.tap("Escape");
    ASSERT_TRUE(joiner.shows("title Pauza")) << joiner.text();
    ASSERT_TRUE(joiner.choose("Menu"));
    EXPECT_EQ(joiner.leave_through_title(), 0) << joiner.game->stderr_text();
    EXPECT_EQ(formats_recorded(joiner), std::vector<int>{4}) << "the host's arcade rules";
    EXPECT_NE(slurp(joiner.settings_path()).find("rules = classic"), std::string::npos)
        << "its own setting stays as it was";
    EXPECT_EQ(host.leave_through_title(), 0) << host.game->stderr_text();
}

// Whatever the settings file holds, the menu opens with the defaults for
// what cannot be read and says in one line when the file was set aside,
// or (on the terminal) when its list of brokers was damaged.
TEST(Menu, ADamagedSettingsFileGivesTheDefaultsAndOneLine) {
    struct Row {
        const char* name;
        std::string bytes;
        bool folder;
        bool set_aside;
        const char* shows; // in the settings screen
        bool brokers_said = false;
    };
    std::string garbage;
    for (int i = 0; i < 4000; ++i) {
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    }
    const Row rows[] = {
        {"empty", "", false, false, "Muzyka: 10"},
        {"cut", "[sound]\nmusic = 4\neff", false, false, "Muzyka: 4"},
        {"binary garbage", garbage, false, true, "Muzyka: 10"},
        {"huge", std::string(70000, '#'), false, true, "Muzyka: 10"},
        {"a folder", "", true, true, "Muzyka: 10"},
        {"out of range, wrong kind", "[sound]\nmusic = 99\neffects = loud\n", false, false,
         "Efekty: 10"},
        {"a key bound twice", "[keys]\nplayer1_up = DOWN\n", false, false, "Gracz 1, w górę: W"},
        {"a line of 50,000 characters", "[sound]\nmusic = 6\n" + std::string(50000, 'x') + "\n",
         false, false, "Muzyka: 6"},
        {"a damaged list of brokers", "[sound]\nmusic = 7\n[network]\nbroker = a.example,,b\n",
         false, false, "Muzyka: 7", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MenuGame g;
        if (r.folder) {
            std::system(("mkdir -p '" + g.settings_path() + "'").c_str());
        } else {
            g.put_settings_file(r.bytes);
        }
        g.start();
        ASSERT_NE(g.win, 0u) << g.game->stderr_text();
        ASSERT_TRUE(g.shows("title paddleball")) << g.text();
        EXPECT_EQ(g.text().find("note Plik ustawień był nieczytelny") != std::string::npos,
                  r.set_aside)
            << g.text();
        ASSERT_TRUE(g.choose("Ustawienia"));
        EXPECT_TRUE(g.shows(r.shows)) << g.text();
        g.tap("Escape");
        EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
        const std::string said = g.game->stderr_text();
        const std::string line = "Lista pośredników MQTT w " + g.settings_path() +
                                 " jest nieczytelna; gram z domyślną: broker.emqx.io:8883,"
                                 "broker.hivemq.com:8883";
        const size_t at = said.find(line);
        EXPECT_EQ(at != std::string::npos, r.brokers_said) << said;
        if (at != std::string::npos) {
            EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "once";
        }
    }
}

// The two volumes apart, as the sound server hears them: the music at 0 is
// silent while the cues sound, and the cues at 0 silent under the music.
TEST(Menu, MusicAndEffectsVolumesAreHeardApart) {
    const ToneFrequencies tones;
    const double music_level = 0.05, cue_level = 0.02; // as the fixture's tones play: 0.12, 0.25
    struct Row {
        const char* name;
        const char* settings;
        bool music, hit;
    };
    const Row rows[] = {
        {"music 0", "[sound]\nmusic = 0\neffects = 10\n", false, true},
        {"effects 0", "[sound]\nmusic = 10\neffects = 0\n", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MenuGame g(r.settings, true);
        g.start();
        ASSERT_NE(g.win, 0u);
        ASSERT_TRUE(g.shows("title paddleball"));
        ASSERT_TRUE(g.choose("Dwóch graczy"));
        ASSERT_TRUE(g.shows("match 0:0"));
        SoundRecorder rec;
        sleep_ms(1000); // the recorder connected, the music heard or not
        g.x.focus(g.win);
        g.x.key("f", true); // the serve turns at player 1's paddle at once: the hit cue
        sleep_ms(300);
        g.x.key("f", false);
        sleep_ms(1700); // a sound server that is busy beside other tests plays late
        const std::vector<float> pcm = rec.stop();
        EXPECT_EQ(tone_level(pcm, tones.music, 0.3, 0.9) > music_level, r.music)
            << tone_level(pcm, tones.music, 0.3, 0.9);
        EXPECT_EQ(!tone_onsets(pcm, tones.hit, cue_level, 0.2).empty(), r.hit);
        g.tap("Escape");
        ASSERT_TRUE(g.shows("title Pauza"));
        ASSERT_TRUE(g.choose("Menu"));
        EXPECT_EQ(g.leave_through_title(), 0);
    }
}

// A network match from the menu: the host waits in its menu's window; the
// other game joins (its window takes the focus, so the host's is inactive
// from the first tick: both held, the link alive); Escape on the host holds
// both behind the pause menu, and "Menu" leaves, the other side told.
TEST(Menu, ANetworkMatchFromTheMenuHoldsAndLeavesAsTheCommandLineDoes) {
    MenuGame g;
    g.start({"--port", "24261"});
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Przez sieć"));
    ASSERT_TRUE(g.shows("port UDP 24261")) << g.text();
    ASSERT_TRUE(g.choose("Czekaj na drugiego gracza"));
    ASSERT_TRUE(g.shows("Escape kończy.")) << g.text();
    MediaDir other_media;
    put_fixture_media(other_media);
    forget_boxes();
    GameProcess other(other_media.path, {},
                      {env_or_die("E2E_GAME"), "--join", "127.0.0.1", "--port", "24261"});
    const auto until = Clock::now() + std::chrono::seconds(10);
    Window other_win = 0;
    while (!other_win && Clock::now() < until) {
        for (const XClient::Found& f : g.x.windows_named(GAME_TITLE)) {
            if (f.id != g.win && f.wm_class == "Paddleball") {
                other_win = f.id;
            }
        }
        sleep_ms(20);
    }
    ASSERT_NE(other_win, 0u) << other.stderr_text();
    g.x.focus(other_win);
    sleep_ms(3000); // twice the silence that would end a match
    EXPECT_TRUE(other.running()) << other.stderr_text();
    EXPECT_TRUE(g.game->running()) << g.game->stderr_text();
    EXPECT_EQ(g.game->stderr_text().find("zerwane"), std::string::npos) << g.game->stderr_text();
    g.x.focus(g.win);
    sleep_ms(300);
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title Pauza")) << g.text();
    EXPECT_TRUE(g.shows("line Drugi gracz czeka.")) << g.text();
    sleep_ms(2000); // the link looked after behind the menu
    EXPECT_TRUE(other.running()) << other.stderr_text();
    ASSERT_TRUE(g.choose("Menu"));
    ASSERT_TRUE(g.shows("title paddleball")) << g.text();
    const Window box = g.x.wait_for_window(GAME_TITLE, "Xmessage", 5000);
    EXPECT_NE(box, 0u) << "the other side says why it ended";
    const std::vector<BoxRecord> boxes = boxes_shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Drugi gracz wyszedł z gry.");
    g.x.focus(box);
    g.tap("Return");
    EXPECT_EQ(other.wait_exit(5000), 0);
    g.x.focus(g.win);
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// A won network match, both sides from the menu on machines of their own:
// the result on both; "Rewanż" on one shows it waits and the other that a
// rematch is wanted; chosen on both, a new match starts from 0:0 on both;
// "Menu" on one ends the other's with the line that says it left.
TEST(Menu, ANetworkRematchStartsWhenBothPlayersChooseIt) {
    const std::string port = "24262";
    MenuGame host("", false, true), joiner("", false, true);
    host.start({"--port", port});
    joiner.start({"--port", port});
    ASSERT_NE(host.win, 0u);
    ASSERT_NE(joiner.win, 0u);
    ASSERT_TRUE(host.shows("title paddleball"));
    ASSERT_TRUE(host.choose("Przez sieć"));
    ASSERT_TRUE(host.choose("Czekaj na drugiego gracza"));
    ASSERT_TRUE(host.shows("Escape kończy."));
    ASSERT_TRUE(joiner.shows("title paddleball"));
    ASSERT_TRUE(joiner.choose("Przez sieć"));
    ASSERT_TRUE(joiner.choose("Dołącz do gry"));
    ASSERT_TRUE(joiner.shows("> Adres"));
    joiner.type("127.0.0.1");
    ASSERT_TRUE(joiner.shows("> Adres: 127.0.0.1")) << joiner.text();
    joiner.tap("Return");
    ASSERT_TRUE(host.shows("match 0:0", 15000))
        << host.text() << joiner.text() << host.game->stderr_text() << joiner.game->stderr_text();
    ASSERT_TRUE(joiner.shows("match 0:0", 15000)) << joiner.text();
    // Each player serves whenever they hold the ball, and never moves.
    host.x.key("f", true);
    joiner.x.key("space", true);
    const bool won = host.shows("title Wygral gracz", 180000) && joiner.shows("title Wygral gracz");
    host.x.key("f", false);
    joiner.x.key("space", false);
    ASSERT_TRUE(won) << host.text() << joiner.text();
    EXPECT_EQ(host.text().substr(0, 30), joiner.text().substr(0, 30)) << "the same winner";
    ASSERT_TRUE(host.choose("Rewanż"));
    EXPECT_TRUE(host.shows("line Czekam, aż drugi gracz wybierze Rewanż...")) << host.text();
    EXPECT_TRUE(joiner.shows("line Drugi gracz chce rewanżu.")) << joiner.text();
    ASSERT_TRUE(joiner.choose("Rewanż"));
    EXPECT_TRUE(host.shows("match 0:0"))
        << host.text() << joiner.text() << host.game->stderr_text() << joiner.game->stderr_text();
    EXPECT_TRUE(joiner.shows("match 0:0")) << joiner.text();
    sleep_ms(500);
    EXPECT_EQ(find_ball(host.x.capture(host.win)).x, 30) << "player 1 holds the ball: 0:0";
    joiner.tap("Escape");
    ASSERT_TRUE(joiner.shows("title Pauza")) << joiner.text();
    ASSERT_TRUE(joiner.choose("Menu"));
    EXPECT_TRUE(host.shows("line Drugi gracz wyszedł z gry.", 5000)) << host.text();
    ASSERT_TRUE(host.choose("Menu"));
    EXPECT_EQ(host.leave_through_title(), 0) << host.game->stderr_text();
    EXPECT_EQ(joiner.leave_through_title(), 0) << joiner.game->stderr_text();
}

// "Powtórki": the recordings of the data folder, newest first with their
// date, kind and score; one watched at a speed changed as it plays, ending
// in its result with "Menu"; one deleted after a question.
TEST(Menu, RecordingsAreListedWatchedAtAnySpeedAndDeleted) {
    MenuGame g;
    const std::string folder = g.media.path + "/data/paddleball/replays";
    std::system(("mkdir -p '" + folder + "'").c_str());
    // A demo recorded for a moment, left unfinished.
    {
        GameProcess rec(g.media.path, {},
                        {env_or_die("E2E_GAME"), "--computer", "both", "--seed", "3", "--record",
                         folder + "/2026-12-17_10-00-00.replay"});
        const Window w = g.x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(w, 0u);
        sleep_ms(2500);
        g.x.focus(w);
        g.x.tap("Escape");
        ASSERT_EQ(rec.wait_exit(5000), 0);
    }
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Powtórki"));
    ASSERT_TRUE(g.shows("pokaz  0:0, przerwany")) << g.text();
    ASSERT_TRUE(g.choose("20"));
    ASSERT_TRUE(g.shows("title Nagranie")) << g.text();
    ASSERT_TRUE(g.choose("Oglądaj"));
    ASSERT_TRUE(g.shows("replay speed 1")) << g.text();
    g.tap("2");
    EXPECT_TRUE(g.shows("replay speed 2")) << g.text();
    g.tap("Right");
    EXPECT_TRUE(g.shows("replay speed 4")) << g.text();
    ASSERT_TRUE(g.shows("title Koniec nagrania", 10000)) << g.text();
    EXPECT_TRUE(g.shows("> Menu")) << "only the way back";
    g.tap("Return");
    ASSERT_TRUE(g.shows("title Powtórki")) << g.text();
    ASSERT_TRUE(g.choose("20"));
    ASSERT_TRUE(g.choose("Usuń"));
    ASSERT_TRUE(g.shows("title Usunąć?")) << g.text();
    EXPECT_TRUE(g.shows("> Nie")) << "no is lit first";
    ASSERT_TRUE(g.choose("Tak"));
    EXPECT_TRUE(g.shows("Nie ma jeszcze nagrań")) << g.text();
    EXPECT_NE(access((folder + "/2026-12-17_10-00-00.replay").c_str(), F_OK), 0);
    EXPECT_NE(slurp(g.settings_path()).find("replay_speed = 4"), std::string::npos)
        << "the speed chosen is remembered";
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// Every screen is enlarged as the field is: at --scale 2 the title menu's
// lit band is twice as wide and the host's waiting lines twice as tall.
TEST(Menu, EveryScreenIsEnlargedAsTheFieldIs) {
    MenuGame g("", false, true, "1600x1200x24");
    g.start({"--scale", "2", "--port", "24263"});
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    // The text is written as the menu is drawn: the picture may come a
    // moment later.
    Image title = g.x.capture(g.win);
    for (int i = 0; i < 100 && lit_band(title, 2, is_fixture_red).rows == 0; ++i) {
        sleep_ms(20);
        title = g.x.capture(g.win);
    }
    EXPECT_EQ(title.w, 1280);
    const Band band = lit_band(title, 2, is_fixture_red);
    const Band at_1x = lit_band(title, 1, is_fixture_red);
    EXPECT_GT(band.rows, 20);
    EXPECT_EQ(at_1x.rows, 2 * band.rows) << "every row of the picture two of the window";
    EXPECT_EQ(at_1x.widest, 2 * band.widest) << "and every column two";
    ASSERT_TRUE(g.choose("Przez sieć"));
    ASSERT_TRUE(g.choose("Czekaj na drugiego gracza"));
    ASSERT_TRUE(g.shows("Escape kończy."));
    sleep_ms(500);
    // The lines' light glyphs: over twice their height at 1x, in the
    // middle of the enlarged picture.
    const Image wait = g.x.capture(g.win);
    int top = -1, bottom = -1;
    for (int y = 0; y < wait.h; ++y) {
        for (int x = 0; x < wait.w; ++x) {
            const Rgb& p = wait.at(x, y);
            if (y < 2 * 458 && p.r > 235 && p.g > 235 && p.b > 230) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    EXPECT_GT(bottom - top, 2 * 80) << "the lines spread over twice their 1x height";
    EXPECT_GT(top, 2 * 100) << "and stand in the middle of the enlarged picture";
    g.tap("Escape");
    EXPECT_TRUE(g.shows("title paddleball", 5000)) << g.text();
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// The join screen lists the games on the home network as they come: none
// at first, then the host that starts waiting on the other machine, which
// is joined by choosing it.
TEST(Menu, TheJoinScreenListsTheGamesAtHomeAsTheyCome) {
    HomeNet net;
    if (!net.up) {
        GTEST_SKIP() << "no home network of namespaces here: " << net.why;
    }
    MenuGame joiner;
    joiner.in_front = net.on('a');
    joiner.start();
    ASSERT_NE(joiner.win, 0u) << joiner.game->stderr_text();
    ASSERT_TRUE(joiner.shows("title paddleball"));
    ASSERT_TRUE(joiner.choose("Przez sieć"));
    ASSERT_TRUE(joiner.choose("Dołącz do gry"));
    EXPECT_TRUE(joiner.shows("line W sieci domowej nie widzę jeszcze żadnej gry."))
        << joiner.text();
    MediaDir host_media;
    put_fixture_media(host_media);
    std::vector<std::string> host_cmd = net.on('b');
    host_cmd.insert(host_cmd.end(), {env_or_die("E2E_GAME"), "--host", "--computer", "left"});
    GameProcess host(host_media.path, {}, host_cmd);
    ASSERT_TRUE(joiner.shows("  pb-b: czeka", 10000)) << joiner.text() << host.stderr_text();
    joiner.tap("Down");
    ASSERT_TRUE(joiner.choose("pb-b: czeka")) << joiner.text();
    EXPECT_TRUE(joiner.shows("match 0:0", 15000))
        << joiner.text() << joiner.game->stderr_text() << host.stderr_text();
    kill(host.pid, SIGTERM);
    EXPECT_TRUE(joiner.shows("line Drugi gracz wyszedł z gry.", 5000)) << joiner.text();
}

// "Graj przez internet" shows the code while it waits; a game with the code
// from another home joins it and the match starts in the menu's window.
// "Dołącz kodem" with a code nobody hosts, pasted, says so under the field.
TEST(Menu, AMatchByACodeStartsFromTheMenu) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    MenuGame host("[network]\nbroker = 172.31.0.1:1883\nstun = 172.31.0.1\n", true);
    host.in_front = net.on('a');
    host.start();
    ASSERT_NE(host.win, 0u) << host.game->stderr_text();
    ASSERT_TRUE(host.shows("title paddleball"));
    ASSERT_TRUE(host.choose("Przez sieć"));
    ASSERT_TRUE(host.choose("Graj przez internet"));
    ASSERT_TRUE(host.shows("line Kod meczu: ", 10000)) << host.text() << host.game->stderr_text();
    const std::string text = host.text();
    const std::string code = text.substr(text.find("line Kod meczu: ") + 16, 12);
    EXPECT_TRUE(host.shows("line skopiowano do schowka", 3000)) << host.text();
    sleep_ms(300);
    EXPECT_GE(large_text_rows(host.x.capture(host.win)), 2 * 24)
        << "the match's code and the watchers' at 3x or larger";
    MediaDir joiner_media;
    put_fixture_media(joiner_media);
    std::vector<std::string> joiner_cmd = net.on('b');
    joiner_cmd.insert(joiner_cmd.end(),
                      {env_or_die("E2E_GAME"), "--join-code", code, "--computer", "right",
                       "--broker", "172.31.0.1:1883", "--stun", "172.31.0.1"});
    GameProcess joiner(joiner_media.path, {}, joiner_cmd);
    EXPECT_TRUE(host.shows("match 0:0", 20000)) << host.text() << joiner.stderr_text();
    kill(joiner.pid, SIGTERM);
    EXPECT_TRUE(host.shows("line Drugi gracz wyszedł z gry.", 5000)) << host.text();
    EXPECT_TRUE(host.choose("Menu"));
    EXPECT_EQ(host.leave_through_title(), 0) << host.game->stderr_text();

    MenuGame other("[network]\nbroker = 172.31.0.1:1883\nstun = 172.31.0.1\n", true);
    other.in_front = net.on('b');
    other.start();
    ASSERT_TRUE(other.shows("title paddleball"));
    ASSERT_TRUE(other.choose("Przez sieć"));
    ASSERT_TRUE(other.choose("Dołącz kodem"));
    // The code as a chat gives it: pasted with Ctrl+V.
    ASSERT_EQ(output_of("printf 2222-2222-22 | DISPLAY=" + std::string(getenv("DISPLAY")) +
                        " xclip -selection clipboard >/dev/null 2>&1"),
              "[status 0]");
    other.x.key("Control_L", true);
    other.tap("v");
    other.x.key("Control_L", false);
    EXPECT_TRUE(other.shows("> Kod: 2222-2222-22")) << other.text();
    other.tap("Return");
    EXPECT_TRUE(other.shows("note Nikt nie czeka z tym kodem (2222-2222-22).", 15000))
        << other.text();
}

// A match watched from the menu, from its host and by the code it shows
// for watchers through a broker of the test's own (on loopback): the
// watching window opens, Escape leaves it for the menu, and a host that
// vanishes ends the watching with its line on a screen of its own.
TEST(Menu, AMatchIsWatchedFromTheMenu) {
    const std::string port = "24263", broker_port = "18839";
    MediaDir broker_dir;
    GameProcess broker(broker_dir.path, {}, {"mosquitto", "-p", broker_port});
    sleep_ms(300);
    MediaDir host_media, joiner_media;
    put_fixture_media(host_media);
    put_fixture_media(joiner_media);
    const std::string host_text = host_media.path + "/screen.txt";
    GameProcess host(host_media.path, {{"PADDLEBALL_SCREEN_TEXT", host_text}},
                     {env_or_die("E2E_GAME"), "--host", "--port", port, "--broadcast", "--broker",
                      "127.0.0.1:" + broker_port, "--computer", "left"});
    std::string code;
    for (int i = 0; i < 100 && code.empty(); ++i) {
        std::ifstream f(host_text);
        const std::string text((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
        const size_t at = text.find("line Kod dla widzów: ");
        if (at != std::string::npos) {
            code = text.substr(at + 22, 12);
        }
        sleep_ms(100);
    }
    ASSERT_EQ(code.size(), 12u) << host.stderr_text();
    GameProcess joiner(
        joiner_media.path, {},
        {env_or_die("E2E_GAME"), "--join", "127.0.0.1", "--port", port, "--computer", "right"});

    MenuGame g("[network]\nbroker = 127.0.0.1:" + broker_port + "\n", true, true);
    g.start({"--port", port});
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    ASSERT_TRUE(g.choose("Przez sieć"));
    ASSERT_TRUE(g.choose("Oglądaj mecz"));
    ASSERT_TRUE(g.shows("> Adres"));
    g.type("127.0.0.1");
    g.tap("Return");
    EXPECT_TRUE(g.shows("watch", 15000)) << g.text() << g.game->stderr_text();
    sleep_ms(1000);
    g.tap("Escape");
    ASSERT_TRUE(g.shows("title paddleball")) << g.text();

    ASSERT_TRUE(g.choose("Przez sieć"));
    ASSERT_TRUE(g.choose("Oglądaj kodem"));
    ASSERT_TRUE(g.shows("> Kod"));
    g.type(code);
    g.tap("Return");
    EXPECT_TRUE(g.shows("watch", 15000)) << g.text() << g.game->stderr_text();
    sleep_ms(3000);
    kill(host.pid, SIGKILL);
    EXPECT_TRUE(g.shows("title Koniec oglądania", 35000)) << g.text();
    EXPECT_TRUE(g.shows("line Połączenie z meczem zostało zerwane.")) << g.text();
    ASSERT_TRUE(g.choose("Menu"));
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// The settings of a front end at a home of the test internet: its broker
// and STUN server.
static const std::string TEST_INTERNET_SERVERS =
    "[network]\nbroker = 172.31.0.1:1883\nstun = 172.31.0.1\n";

// A front end started at a home, its search for a stranger begun from the
// menu: "Przez sieć", "Graj z kimś teraz", and the waiting screen shown.
static testing::AssertionResult seek_from_menu(MenuGame& g, const HomeNet& net, char home) {
    g.in_front = net.on(home);
    g.start({});
    if (g.win == 0) {
        return testing::AssertionFailure() << "no window: " << g.game->stderr_text();
    }
    if (!g.choose("Przez sieć") || !g.choose("Graj z kimś teraz") ||
        !g.shows("line Szukają teraz tymi zasadami: ", 10000)) {
        return testing::AssertionFailure() << g.text() << g.game->stderr_text();
    }
    return testing::AssertionSuccess();
}

// "Graj z kimś teraz" in two front ends at two homes of the test internet:
// a lone search shows who seeks by these rules, how long it has sought and
// the levels it takes, and Escape leaves it at once; two searches find
// each other and the match starts on both screens.
TEST(Menu, TwoFrontEndsPlaySomeoneNowAndALoneSearchLeavesAtOnce) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    MenuGame a(TEST_INTERNET_SERVERS, true, true), b(TEST_INTERNET_SERVERS, true, true);
    ASSERT_TRUE(seek_from_menu(a, net, 'a'));
    EXPECT_TRUE(a.shows("line Szukają teraz tymi zasadami: 1")) << a.text();
    EXPECT_TRUE(a.shows("line Poziomy przeciwnika: 400-600 (twój: 500)")) << a.text();
    EXPECT_TRUE(a.shows("keys Escape przestaje szukać")) << a.text();
    const Clock::time_point pressed = Clock::now();
    a.tap("Escape");
    ASSERT_TRUE(a.shows("title Przez sieć", 2000)) << a.text();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - pressed).count(), 1.0);

    ASSERT_TRUE(a.choose("Graj z kimś teraz"));
    ASSERT_TRUE(seek_from_menu(b, net, 'b'));
    EXPECT_TRUE(a.shows("match 0:0", 20000)) << a.text() << a.game->stderr_text();
    EXPECT_TRUE(b.shows("match 0:0", 20000)) << b.text() << b.game->stderr_text();
}

// "Graj z komputerem, czekając": the computer's match is played while the
// search stays in the pool (the person on the right, so that the computer
// serves and scores); a stranger's search then stops it at once, and the
// network match begins on both.
TEST(Menu, PlayingTheComputerWhileWaitingStopsForTheStranger) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    MenuGame a(TEST_INTERNET_SERVERS + "[play]\nside = right\n", true, true),
        b(TEST_INTERNET_SERVERS, true, true);
    ASSERT_TRUE(seek_from_menu(a, net, 'a'));
    ASSERT_TRUE(a.choose("Graj z komputerem, czekając"));
    ASSERT_TRUE(a.shows("match 0:0", 5000)) << a.text();
    // The screen's text is written as a match begins: the network match's
    // comes after the computer's.
    const auto written = [&a] {
        struct stat st {};
        stat(a.text_path.c_str(), &st);
        return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    };
    const long long computer_began = written();
    sleep_ms(2000);
    EXPECT_EQ(written(), computer_began) << "the computer's match goes on";
    ASSERT_TRUE(seek_from_menu(b, net, 'b'));
    EXPECT_TRUE(b.shows("match 0:0", 20000)) << b.text() << b.game->stderr_text();
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (written() == computer_began && Clock::now() < until) {
        sleep_ms(20);
    }
    EXPECT_NE(written(), computer_began) << "a's network match began";
    EXPECT_TRUE(a.shows("match 0:0")) << a.text() << a.game->stderr_text();
}

// A stranger found while the window is not in front: a note on the
// desktop says so (a real notification server on a session bus of the
// test's own), the match waits 15 s for the player, and is then given up
// on both sides, unrated, and both search again.
TEST(Menu, AStrangerFoundWhileAwayIsNotedAndGivenUpAfter15s) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    MenuGame a(TEST_INTERNET_SERVERS, true, true), b(TEST_INTERNET_SERVERS, true, true);
    OwnNotifications notes(a.own_x->display);
    ASSERT_TRUE(notes.up) << "dunst on a session bus of the test's own";
    a.env["DBUS_SESSION_BUS_ADDRESS"] = notes.address;
    ASSERT_TRUE(seek_from_menu(a, net, 'a'));
    a.x.focus(a.x.make_other_window()); // the player went to another window
    sleep_ms(500);
    ASSERT_TRUE(seek_from_menu(b, net, 'b'));
    ASSERT_TRUE(b.shows("match 0:0", 20000)) << b.text() << b.game->stderr_text();
    const Clock::time_point began = Clock::now();
    for (int i = 0; i < 100 && notes.noted().find("Jest przeciwnik") == std::string::npos; ++i) {
        sleep_ms(50);
    }
    EXPECT_NE(notes.noted().find("Jest przeciwnik"), std::string::npos) << notes.noted();
    const std::string again = "line Mecz się nie zaczął (Mecz nie zaczął się w ciągu 15 s: jeden z "
                              "graczy był z dala od gry.): szukam dalej.";
    EXPECT_TRUE(b.shows(again, 25000)) << b.text() << b.game->stderr_text();
    const double waited = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_GT(waited, 13.0);
    EXPECT_LT(waited, 20.0);
    EXPECT_TRUE(a.shows(again, 5000)) << a.text() << a.game->stderr_text();
    EXPECT_NE(access((a.media.path + "/state/paddleball/quick-level.ini").c_str(), F_OK), 0)
        << "nobody won a match given up";
}
