// Every screen in the game's own look, in a real X server with real key
// events and sound capture: the pixels of each kind of screen at 1x and 3x
// on the repository's own pictures, the title's demo, the menu's sounds and
// the play script's way in.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "menu_game.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The game's own look, on the repository's own pictures: what a screen
// shows, read against the bare game's first frame (the same pitch, the
// same paddles) at picture pixel (x, y) of a window enlarged `scale` times.
struct Look {
    const Image& shot;
    int scale;
    const Image& bare; // 640x480
    Rgb at(int x, int y) const { return shot.at(x * scale + scale / 2, y * scale + scale / 2); }
};

static bool within(const Rgb& a, const Rgb& b, int d) {
    return std::abs(a.r - b.r) <= d && std::abs(a.g - b.g) <= d && std::abs(a.b - b.b) <= d;
}
static Rgb dimmed(const Rgb& p) {
    return Rgb{uint8_t(p.r * 3 / 8), uint8_t(p.g * 3 / 8), uint8_t(p.b * 3 / 8)};
}
static bool light(const Rgb& p) {
    return p.r > 200 && p.g > 200 && p.b > 140;
}

// The colours of a part of the bare frame: a paddle's.
static std::vector<Rgb> colours_in(const Image& img, int x0, int y0, int w, int h) {
    std::vector<Rgb> out;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            if (std::none_of(out.begin(), out.end(),
                             [&](const Rgb& c) { return same_rgb(c, img.at(x, y)); })) {
                out.push_back(img.at(x, y));
            }
        }
    }
    return out;
}
static bool near_any(const Rgb& p, const std::vector<Rgb>& colours, int d) {
    return std::any_of(colours.begin(), colours.end(),
                       [&](const Rgb& c) { return within(p, c, d); });
}

// The pitch around the panel as the match shows it, dimmed inside it, the
// panel's border in the field's line colour; with items, the lit one on a
// band of one of the left paddle's colours with the ball beside it, and
// every light pixel of its text outlined (none touches the band); the foot
// line.
static void expect_the_games_look(const Look& l, bool items, const std::string& screen) {
    SCOPED_TRACE(screen);
    int same = 0, dim = 0, most = 0, mid = -1;
    for (int y = 0; y < 480; ++y) {
        int in_row = 0;
        for (int x = 0; x < 640; ++x) {
            const Rgb p = l.at(x, y), b = l.bare.at(x, y);
            if (within(p, b, 6)) {
                ++same;
            } else if (within(p, dimmed(b), 6) && std::max({b.r, b.g, b.b}) > 40) {
                ++in_row;
            }
        }
        dim += in_row;
        if (in_row > most) {
            most = in_row, mid = y;
        }
    }
    // The widest and tallest panel (the settings, 600 pixels of 640) leaves
    // about a sixth of the pitch around it.
    EXPECT_GT(same, 640 * 480 / 8) << "the pitch around the panel";
    EXPECT_GT(dim, 640 * 480 / 10) << "the pitch dimmed inside it";
    ASSERT_GE(mid, 0);
    // Along the row most dimmed (between items), the panel's two edges.
    int left = 640, right = -1;
    for (int x = 0; x < 640; ++x) {
        const Rgb p = l.at(x, mid), b = l.bare.at(x, mid);
        if (!within(p, b, 6) && within(p, dimmed(b), 6)) {
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    // The field's line colour: the brightest of the centre line.
    Rgb line{0, 0, 0};
    for (int y = 40; y < 440; ++y) {
        const Rgb p = l.bare.at(320, y);
        line = p.r + p.g + p.b > line.r + line.g + line.b ? p : line;
    }
    bool border_left = false, border_right = false;
    for (int d = 1; d <= 3; ++d) {
        border_left = border_left || within(l.at(left - d, mid), line, 24);
        border_right = border_right || within(l.at(right + d, mid), line, 24);
    }
    EXPECT_TRUE(border_left && border_right)
        << "a border in the line colour around x " << left << ".." << right << " at y " << mid;
    if (items) {
        const std::vector<Rgb> paddle = colours_in(l.bare, 10, 200, 20, 80);
        const Rgb ball = l.bare.at(37, 237);
        // The band's colour: the one of the paddle's in the longest run
        // along a row away from the paddles (the title's letters are short).
        Rgb band{};
        int longest = 0, band_y = 0;
        for (int y = 0; y < 480; ++y) {
            int run = 0;
            for (int x = 40; x < 600; ++x) {
                run = x > 40 && same_rgb(l.at(x, y), l.at(x - 1, y)) ? run + 1 : 1;
                if (run > longest && near_any(l.at(x, y), paddle, 0)) {
                    longest = run, band = l.at(x, y), band_y = y;
                }
            }
        }
        // Its rows: those next to that run's with 60 pixels of it or more.
        const auto band_pixels = [&](int y, int& from, int& to) {
            int n = 0;
            for (int x = 40; x < 600; ++x) {
                if (same_rgb(l.at(x, y), band)) {
                    ++n, from = std::min(from, x), to = std::max(to, x);
                }
            }
            return n;
        };
        int band_top = band_y, band_bottom = band_y, band_left = 640, band_right = -1;
        band_pixels(band_y, band_left, band_right);
        while (band_top > 0 && band_pixels(band_top - 1, band_left, band_right) >= 60) {
            --band_top;
        }
        while (band_bottom < 479 && band_pixels(band_bottom + 1, band_left, band_right) >= 60) {
            ++band_bottom;
        }
        const int band_rows = band_bottom - band_top + 1;
        ASSERT_GE(band_rows, 18) << "the lit item's band, in one of the left paddle's colours";
        int ball_pixels = 0, text = 0, touching = 0;
        for (int y = band_top; y < band_top + band_rows; ++y) {
            for (int x = std::max(0, band_left - 20); x < band_left + 40; ++x) {
                ball_pixels += within(l.at(x, y), ball, 24);
            }
            for (int x = band_left + 1; x < band_right; ++x) {
                if (!light(l.at(x, y)) || within(l.at(x, y), ball, 24)) {
                    continue;
                }
                ++text;
                touching += same_rgb(l.at(x - 1, y), band) || same_rgb(l.at(x + 1, y), band) ||
                            same_rgb(l.at(x, y - 1), band) || same_rgb(l.at(x, y + 1), band);
            }
        }
        EXPECT_GT(ball_pixels, 30) << "the ball beside the lit item";
        EXPECT_GT(text, 100) << "the lit item's text";
        EXPECT_EQ(touching, 0) << "its text outlined: no light pixel touches the band";
    }
    int foot = 0;
    for (int y = 458; y < 476; ++y) {
        for (int x = 0; x < 640; ++x) {
            foot += light(l.at(x, y));
        }
    }
    EXPECT_GT(foot, 60) << "the foot line with the keys";
}

// The picture of the window once its text says `part` and its pixels have
// settled (the text is written as the screen is drawn).
static Image settled(MenuGame& g, const std::string& part) {
    EXPECT_TRUE(g.shows(part)) << g.text();
    sleep_ms(300);
    return g.x.capture(g.win);
}

// Every kind of screen in the game's look at 1x and at 3x: the title with
// its picture, short menus, a long one (the settings), the recordings, the
// network's menu, the host's wait (the ball travelling and the seconds
// counted) and the pause over the match, which shows the match itself
// around its panel.
TEST(Look, EveryScreenIsInTheGamesLook) {
    for (const int scale : {1, 3}) {
        SCOPED_TRACE("at " + std::to_string(scale) + "x");
        MenuGame g("", false, scale > 1, "2048x1536x24");
        put_game_media(g.media);
        // The bare game's first frame on the same pictures, the reference.
        Image bare;
        {
            GameProcess plain(g.media.path, g.env);
            const Window w = g.x.wait_for_game_window(GAME_TITLE, 10000);
            ASSERT_NE(w, 0u);
            sleep_ms(500);
            bare = g.x.capture(w);
            g.x.focus(w);
            g.x.tap("Escape");
            ASSERT_EQ(plain.wait_exit(5000), 0);
        }
        ASSERT_EQ(bare.w, 640);
        g.start({"--scale", std::to_string(scale), "--port", "24264"});
        ASSERT_NE(g.win, 0u);

        const Image title = settled(g, "keys Enter wybiera");
        ASSERT_EQ(title.w, 640 * scale);
        const Look t{title, scale, bare};
        expect_the_games_look(t, true, "the title");
        // The title's picture above the panel: the name in both paddles'
        // colours.
        const std::vector<Rgb> left_paddle = colours_in(bare, 10, 200, 20, 80);
        const std::vector<Rgb> right_paddle = colours_in(bare, 610, 200, 20, 80);
        int orange = 0, blue = 0;
        for (int y = 10; y < 100; ++y) {
            for (int x = 0; x < 640; ++x) {
                orange += near_any(t.at(x, y), left_paddle, 24);
                blue += near_any(t.at(x, y), right_paddle, 24);
            }
        }
        EXPECT_GT(orange, 400) << "\"paddle\" in the left paddle's colour";
        EXPECT_GT(blue, 300) << "\"ball\" in the right one's";

        // The title's menus, each over the pitch and back to the title.
        struct TitleMenu {
            const char* item;
            const char* what;
        };
        for (const TitleMenu& m :
             {TitleMenu{"Z komputerem", "the computer's menu"},
              TitleMenu{"Ustawienia", "the settings"}, TitleMenu{"Powtórki", "the recordings"}}) {
            ASSERT_TRUE(g.choose(m.item));
            expect_the_games_look(Look{settled(g, std::string("title ") + m.item), scale, bare},
                                  true, m.what);
            g.tap("Escape");
        }

        ASSERT_TRUE(g.choose("Przez sieć"));
        expect_the_games_look(Look{settled(g, "title Przez sieć"), scale, bare}, true,
                              "the network's menu");
        ASSERT_TRUE(g.choose("Czekaj na drugiego gracza"));
        const Image wait1 = settled(g, "Escape kończy.");
        expect_the_games_look(Look{wait1, scale, bare}, false, "the host's wait");
        sleep_ms(1200);
        EXPECT_FALSE(same_picture(g.x.capture(g.win), wait1))
            << "the ball travels, the seconds count";
        g.tap("Escape");
        ASSERT_TRUE(g.shows("title paddleball", 5000)) << g.text();

        ASSERT_TRUE(g.choose("Dwóch graczy"));
        ASSERT_TRUE(g.shows("match 0:0"));
        g.tap("Escape");
        expect_the_games_look(Look{settled(g, "title Pauza"), scale, bare}, true, "the pause");
        ASSERT_TRUE(g.choose("Menu"));
        EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
    }
}

// Left alone for 20 s the title plays a match of two computers behind its
// menu, one frame a tick; a key ends it and does nothing else: the item lit
// before is lit again, and the next key moves it as ever.
TEST(Look, TheTitlePlaysItselfWhenLeftAlone) {
    MenuGame g;
    g.start();
    ASSERT_NE(g.win, 0u);
    ASSERT_TRUE(g.shows("title paddleball"));
    g.tap("Down");
    g.tap("Down");
    ASSERT_TRUE(g.shows("> Pokaz"));
    const Clock::time_point left_alone = Clock::now();
    ASSERT_TRUE(g.shows("demo", 25000)) << g.text();
    const double after_s = std::chrono::duration<double>(Clock::now() - left_alone).count();
    EXPECT_GT(after_s, 19.5);
    EXPECT_LT(after_s, 22.0);
    EXPECT_NE(g.text().find("> Pokaz"), std::string::npos) << "the menu stays over it";
    // A demo starts as a match does, the ball held while its server takes a
    // computer's pause (half a second to 1.5 s): its first frame stands a
    // while, and then the picture changes.
    sleep_ms(200);
    EXPECT_TRUE(g.x.changes_from(g.win, g.x.capture(g.win), 2500)) << "the demo plays";
    g.tap("Down");
    ASSERT_TRUE(g.shows("> Pokaz")) << g.text();
    sleep_ms(300);
    EXPECT_EQ(g.text().find("demo"), std::string::npos) << g.text();
    const Image still = g.x.capture(g.win);
    sleep_ms(300);
    EXPECT_TRUE(same_picture(still, g.x.capture(g.win))) << "the title stands still again";
    g.tap("Down");
    EXPECT_TRUE(g.shows("> Przez sieć")) << g.text();
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();
}

// The menu's four sounds (the fixture's tones): a tick as the lit item
// moves, a confirmation on Enter, a refusal of a key already bound, a step
// back on Escape; at the effects' volume, so none at 0.
TEST(Look, MenuSoundsAtTheEffectsVolume) {
    const ToneFrequencies tones;
    const double level = 0.02;
    for (const bool heard : {true, false}) {
        SCOPED_TRACE(heard ? "effects 10" : "effects 0");
        MenuGame g(heard ? "[sound]\nmusic = 0\neffects = 10\n"
                         : "[sound]\nmusic = 0\neffects = 0\n",
                   true);
        g.start();
        ASSERT_NE(g.win, 0u);
        ASSERT_TRUE(g.shows("title paddleball"));
        SoundRecorder rec;
        sleep_ms(800);
        g.x.focus(g.win);
        ASSERT_TRUE(g.choose("Ustawienia")); // Down to it (ticks), Enter (confirmed)
        ASSERT_TRUE(g.choose("Gracz 1, w górę"));
        ASSERT_TRUE(g.shows("naciśnij nowy klawisz"));
        g.tap("Down"); // player 2's: refused
        ASSERT_TRUE(g.shows("note Klawisz Strzałka w dół jest już zajęty")) << g.text();
        sleep_ms(300);
        g.tap("Escape"); // back to the title
        ASSERT_TRUE(g.shows("title paddleball"));
        sleep_ms(1200); // a sound server busy beside other tests plays late
        const std::vector<float> pcm = rec.stop();
        for (const double hz :
             {tones.menu_move, tones.menu_choose, tones.menu_refuse, tones.menu_back}) {
            // Held 15 ms: the click at another sound's start does not count.
            EXPECT_EQ(!tone_onset_samples(pcm, hz, level, 0.05, 0.015).empty(), heard)
                << hz << " Hz";
        }
        EXPECT_EQ(g.leave_through_title(), 0);
    }
}

// ./play.sh ends in scripts/start-game.sh: without options the title, as
// the desktop's entry opens it; with options they are the game's; with no
// X display a plain sentence and status 1.
TEST(Look, ThePlayScriptOpensTheTitle) {
    const std::string script = env_or_die("E2E_REPO") + "/scripts/start-game.sh";
    MenuGame g;
    g.game = std::make_unique<GameProcess>(
        g.media.path, g.env, std::vector<std::string>{script, env_or_die("E2E_GAME")});
    g.win = g.wait_for_window_of_class("Paddleball");
    ASSERT_NE(g.win, 0u);
    g.x.focus(g.win);
    EXPECT_TRUE(g.shows("title paddleball")) << g.text() << g.game->stderr_text();
    EXPECT_EQ(g.leave_through_title(), 0) << g.game->stderr_text();

    GameProcess help(g.media.path, g.env,
                     std::vector<std::string>{script, env_or_die("E2E_GAME"), "--help"});
    EXPECT_EQ(help.wait_exit(5000), 0);
    std::map<std::string, std::string> no_display = g.env;
    no_display["DISPLAY"] = "";
    GameProcess none(g.media.path, no_display,
                     std::vector<std::string>{script, env_or_die("E2E_GAME")});
    EXPECT_EQ(none.wait_exit(5000), 1);
    EXPECT_EQ(none.stderr_text(),
              "There is no X display to open the game window on (DISPLAY is not set).\n");
}

// The trail behind a fast arcade ball, on the screen of a demo at master
// enlarged twice (so through the areas sent as they change): the ball's
// white blended into the pitch's green behind it, seen in the rally's fast
// stretches; with --plain, never.
TEST(Look, AFastArcadeBallLeavesATrailOnScreenAndAPlainOneNone) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "--plain" : "with the show");
        MediaDir media;
        put_fixture_media(media);
        const std::vector<std::string> options = arcade_demo(plain, {"--scale", "2"});
        OwnXServer server("1600x1200x24"); // room for the 1280x960 window
        GameProcess game(media.path, {{"DISPLAY", server.display}}, options);
        XClient x(server.display);
        Window win = 0;
        for (int waited = 0; waited < 10000 && !win; waited += 20) {
            for (const XClient::Found& found : x.windows_named(GAME_TITLE)) {
                win = found.id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(win, 0u) << game.stderr_text();
        int with_trail = 0, looked = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(14);
        while (std::chrono::steady_clock::now() < until) {
            const Image shot = x.capture(win);
            if (shot.w < 1280 || shot.h < 960) {
                continue;
            }
            ++looked;
            // White over green, a third to two thirds of the way: the
            // pitch's green, the ball's white, the paddles' and the band's
            // colours are none of them.
            int blended = 0;
            for (int y = 45; y < 480; ++y) {
                for (int px = 0; px < 640; ++px) {
                    const Rgb p = shot.at(px * 2, y * 2);
                    blended += p.r > 30 && p.r < 180 && std::abs(p.r - p.b) < 12 && p.g > p.r + 30;
                }
            }
            with_trail += blended >= 20;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        ASSERT_GT(looked, 50);
        if (plain) {
            EXPECT_EQ(with_trail, 0);
        } else {
            EXPECT_GE(with_trail, 3) << "of " << looked;
        }
        kill(game.pid, SIGTERM);
        game.wait_exit(5000);
    }
}
