// The game as a player runs it: the built binary on a real X server, real
// key presses, the window's pixels and the sound it plays.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "crafted_media.h"
#include "game_process.h"
#include "match.h"
#include "support.h"
#include "xclient.h"

#include <algorithm>
#include <chrono>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

static const char* GAME_TITLE = "paddleball";
static const Rgb WHITE{255, 255, 255}, RED{248, 0, 0}, BLUE{0, 0, 248}, GREEN{0, 128, 0},
    GREY{150, 150, 150}, BLACK{0, 0, 0};

static bool near(const Rgb& a, const Rgb& b, int tol = 10) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The top edge of the first run of `colour` in column x, or -1.
static int top_of(const Image& img, int x, const Rgb& colour) {
    for (int y = 0; y < img.h; ++y) {
        if (near(img.at(x, y), colour)) {
            return y;
        }
    }
    return -1;
}

static int black_count(const Image& img, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            n += near(img.at(x, y), BLACK, 4);
        }
    }
    return n;
}

static bool same_region(const Image& a, const Image& b, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            if (!same_rgb(a.at(x, y), b.at(x, y))) {
                return false;
            }
        }
    }
    return true;
}

// A game started on fixture media, with its window found.
struct Session {
    MediaDir media;
    XClient x;
    std::unique_ptr<GameProcess> game;
    Window win = 0;

    explicit Session(bool game_media = false, std::map<std::string, std::string> env = {}) {
        forget_boxes();
        if (game_media) {
            put_game_media(media);
        } else {
            put_fixture_media(media);
        }
        game = std::make_unique<GameProcess>(media.path, env);
        win = wait_for_game_window();
    }
    // The window, once its first frame is whole in it: the picture the same
    // in two captures 20 ms apart (the library sends a frame in strips), or
    // after 300 ms for a game whose picture moves from its first tick.
    Window wait_for_game_window() {
        const Window w = x.wait_for_game_window(GAME_TITLE, 10000);
        const auto until = Clock::now() + milliseconds(300);
        Image before = w ? x.capture(w) : Image{};
        while (w && Clock::now() < until) {
            sleep_ms(20);
            const Image now = x.capture(w);
            if (same_picture(before, now) &&
                std::any_of(now.pixels.begin(), now.pixels.end(),
                            [&](const Rgb& p) { return !same_rgb(p, now.pixels[0]); })) {
                break;
            }
            before = now;
        }
        return w;
    }
    Image frame() { return x.capture(win); }
    // Waits until pred holds for a frame; gives back the last frame seen.
    template <class Pred> bool wait_for(Pred pred, int timeout_ms, Image* last = nullptr) {
        const auto until = Clock::now() + milliseconds(timeout_ms);
        Image img;
        do {
            img = frame();
            if (pred(img)) {
                if (last) {
                    *last = img;
                }
                return true;
            }
            sleep_ms(5);
        } while (Clock::now() < until);
        if (last) {
            *last = img;
        }
        return false;
    }
    Window wait_for_box(int timeout_ms) {
        return x.wait_for_window(GAME_TITLE, "Xmessage", timeout_ms);
    }
    void dismiss_box(Window box) {
        x.focus(box);
        x.tap("Return");
    }
    void quit() {
        x.tap("Escape");
        EXPECT_EQ(game->wait_exit(5000), 0);
    }
};

static bool ball_held_by_p1(const Image& img, int paddle_y = 200) {
    const int y = paddle_y + 30;
    return near(img.at(31, y + 1), WHITE) && near(img.at(44, y + 13), WHITE) &&
           !near(img.at(31, y - 1), WHITE);
}

TEST(EndToEnd, FirstFrame) {
    Session s;
    ASSERT_NE(s.win, 0u) << "no 640x480 window titled " << GAME_TITLE;
    const Image img = s.frame();
    EXPECT_TRUE(near(img.at(10, 200), RED) && near(img.at(29, 279), RED));
    EXPECT_FALSE(near(img.at(10, 199), RED) || near(img.at(30, 200), RED) ||
                 near(img.at(10, 280), RED));
    EXPECT_TRUE(near(img.at(610, 200), BLUE) && near(img.at(629, 279), BLUE));
    EXPECT_FALSE(near(img.at(609, 200), BLUE) || near(img.at(610, 199), BLUE));
    EXPECT_TRUE(ball_held_by_p1(img)) << "the ball waits at (30, 230)";
    EXPECT_TRUE(near(img.at(30, 230), GREEN)) << "the ball's pink corner shows what lies below";
    EXPECT_TRUE(near(img.at(150, 120), GREY)) << "grey fill through the pink background";
    EXPECT_TRUE(near(img.at(99, 120), GREEN));
    EXPECT_TRUE(near(img.at(5, 5), GREY));
    // Black text in the three places of the top row, nowhere else.
    const int p1 = black_count(img, 20, 20, 64, 8), p2 = black_count(img, 550, 20, 64, 8),
              credit = black_count(img, 300, 20, 64, 8);
    EXPECT_GT(p1, 20);
    EXPECT_EQ(p1, p2) << "both scores read the same";
    EXPECT_GT(credit, 20);
    EXPECT_EQ(p1 + p2 + credit, black_count(img, 0, 0, 640, 480));
    s.quit();
}

TEST(EndToEnd, PaddlesMoveStopAtTheirLimitsAndTheHeldBallFollows) {
    Session s;
    ASSERT_NE(s.win, 0u);
    s.x.focus(s.win);
    s.x.key("s", true);
    Image img;
    EXPECT_TRUE(s.wait_for([](const Image& i) { return top_of(i, 15, RED) == 400; }, 3000, &img));
    sleep_ms(300);
    img = s.frame();
    EXPECT_EQ(top_of(img, 15, RED), 400) << "stops at 480 - 80";
    EXPECT_TRUE(ball_held_by_p1(img, 400));
    s.x.key("s", false);
    s.x.key("w", true);
    EXPECT_TRUE(s.wait_for([](const Image& i) { return top_of(i, 15, RED) == 0; }, 3000));
    sleep_ms(300);
    img = s.frame();
    EXPECT_EQ(top_of(img, 15, RED), 0);
    EXPECT_TRUE(ball_held_by_p1(img, 0));
    s.x.key("w", false);
    s.x.key("Down", true);
    EXPECT_TRUE(s.wait_for([](const Image& i) { return top_of(i, 620, BLUE) == 400; }, 3000));
    s.x.key("Down", false);
    s.x.key("Up", true);
    EXPECT_TRUE(s.wait_for([](const Image& i) { return top_of(i, 620, BLUE) == 0; }, 3000));
    s.x.key("Up", false);
    s.quit();
}

TEST(EndToEnd, EscapeEndsWithStatusZeroAndNoBox) {
    // The library writes its configuration back to disk as it shuts down
    // when it has been changed; the game must leave no such file anywhere.
    const std::string game = env_or_die("E2E_GAME");
    const std::string home = env_or_die("HOME");
    Session s;
    const std::vector<std::string> config_files{game.substr(0, game.rfind('/')) + "/allegro.cfg",
                                                s.media.path + "/allegro.cfg",
                                                home + "/allegro.cfg", home + "/.allegrorc"};
    std::vector<bool> there_before;
    for (const std::string& f : config_files) {
        there_before.push_back(access(f.c_str(), F_OK) == 0);
    }
    ASSERT_NE(s.win, 0u);
    s.x.focus(s.win);
    s.x.key("Escape", true);
    EXPECT_EQ(s.game->wait_exit(5000), 0);
    s.x.key("Escape", false);
    EXPECT_TRUE(boxes_shown().empty());
    EXPECT_EQ(s.x.wait_for_window(GAME_TITLE, "", 200), 0u) << "no window of the game is left";
    for (size_t i = 0; i < config_files.size(); ++i) {
        EXPECT_TRUE(there_before[i] || access(config_files[i].c_str(), F_OK) != 0)
            << config_files[i] << " was written";
    }
}

TEST(EndToEnd, CloseRequestIsIgnored) {
    Session s;
    ASSERT_NE(s.win, 0u);
    EXPECT_TRUE(s.x.has_motif_close_disabled(s.win)) << "the close control is marked unavailable";
    s.x.send_close_request(s.win);
    sleep_ms(500);
    EXPECT_TRUE(s.game->running());
    s.x.focus(s.win);
    s.x.key("s", true);
    EXPECT_TRUE(s.wait_for([](const Image& i) { return top_of(i, 15, RED) > 200; }, 2000))
        << "play goes on";
    s.x.key("s", false);
    s.quit();
}

TEST(EndToEnd, NoXDisplayGivesAMessageAndStatusZero) {
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"DISPLAY", ":250"}});
    EXPECT_EQ(game.wait_exit(5000), 0);
    const std::string err = game.stderr_text();
    EXPECT_NE(err.find("paddleball: nie mogę uruchomić biblioteki Allegro"), std::string::npos)
        << err;
}

TEST(EndToEnd, DamagedBallImageShowsItsText) {
    XClient x;
    forget_boxes();
    MediaDir media;
    put_fixture_media(media);
    // A 15x15 RLE8 image whose first run overflows its row: the library's
    // loader would write past the line; the game refuses it.
    BmpFields fields;
    fields.w = fields.h = 15;
    fields.bits = 8;
    fields.compression = 1;
    fields.rle = {200, 1, 0, 1};
    const std::vector<uint8_t> bad = build_bmp(fields);
    media.put("sprites/ball.bmp", bad);
    GameProcess game(media.path);
    const Window box = x.wait_for_window(GAME_TITLE, "Xmessage", 10000);
    ASSERT_NE(box, 0u);
    ASSERT_EQ(boxes_shown().size(), 1u);
    EXPECT_EQ(boxes_shown()[0].text, "nie mogę załadować obrazka Ball!");
    x.focus(box);
    x.tap("Return");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

// The media files the game opens, as inotify sees them.
struct OpenWatch {
    int fd;
    std::map<int, std::string> dirs;
    explicit OpenWatch(const std::string& root) {
        fd = inotify_init1(IN_NONBLOCK);
        for (const char* sub : {"sprites", "backgrounds", "music", "sound"}) {
            dirs[inotify_add_watch(fd, (root + "/" + sub).c_str(), IN_OPEN)] = sub;
        }
    }
    ~OpenWatch() { close(fd); }
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[8192];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len) {
                    const std::string name = dirs[e->wd] + "/" + e->name;
                    if (out.empty() || out.back() != name) {
                        out.push_back(name);
                    }
                }
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }
};

TEST(EndToEnd, EachMissingFileShowsItsTextAfterTheWindowHasGone) {
    XClient x;
    for (size_t i = 0; i < std::size(MEDIA_ASSETS); ++i) {
        SCOPED_TRACE(MEDIA_ASSETS[i].path);
        forget_boxes();
        MediaDir media;
        put_fixture_media(media);
        media.remove(MEDIA_ASSETS[i].path);
        OpenWatch watch(media.path);
        GameProcess game(media.path);
        const Window box = x.wait_for_window(GAME_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        EXPECT_TRUE(x.only_message_boxes(GAME_TITLE)) << "the game window is gone before the box";
        const std::vector<BoxRecord> boxes = boxes_shown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, MEDIA_ASSETS[i].text);
        // Nothing after the missing file was opened.
        std::vector<std::string> expected;
        for (size_t j = 0; j < i; ++j) {
            expected.push_back(MEDIA_ASSETS[j].path);
        }
        EXPECT_EQ(watch.opened(), expected);
        EXPECT_TRUE(game.running()) << "the box waits for the player";
        x.focus(box);
        x.tap("Return");
        EXPECT_EQ(game.wait_exit(5000), 0);
    }
}

static const ToneFrequencies TONES;
static const double CUE_LEVEL = 0.02; // tone amplitude that counts as sounding
// Well below the music tone as it plays (measured 0.12 at volume 125) and
// well above a paused one (measured 0.0000).
static const double MUSIC_LEVEL = 0.05;

TEST(EndToEnd, ServeRallyAndPoint) {
    Session s;
    ASSERT_NE(s.win, 0u);
    s.x.focus(s.win);
    const Image before = s.frame();
    SoundRecorder rec;
    const auto t0 = Clock::now();
    s.x.key("f", true);
    s.x.key("s", true); // player 1 moves away; the point brings the paddle back
    sleep_ms(150);
    s.x.key("f", false);
    s.x.key("s", false);
    const double pressed_at = std::chrono::duration<double>(Clock::now() - t0).count();
    // The ball crosses, bounces off the bottom and passes player 2's paddle.
    bool went_down = false, came_up = false;
    int last_y = -1;
    Image img;
    const bool held_by_p2 = s.wait_for(
        [&](const Image& i) {
            const Spot b = find_ball(i);
            if (b.y >= 0 && last_y >= 0) {
                went_down |= b.y > last_y && b.y > 400;
                came_up |= went_down && b.y < last_y;
            }
            last_y = b.y;
            return b.x == 595 && b.y == 230;
        },
        4000, &img);
    sleep_ms(200);
    const std::vector<float> pcm = rec.stop();
    ASSERT_TRUE(held_by_p2) << "player 2 holds the ball after the point";
    EXPECT_TRUE(went_down && came_up) << "the ball turned at the bottom";
    img = s.frame();
    EXPECT_EQ(top_of(img, 15, RED), 200);
    EXPECT_EQ(top_of(img, 620, BLUE), 200);
    EXPECT_FALSE(same_region(before, img, 20, 20, 64, 8)) << "player 1's score changed";
    EXPECT_TRUE(same_region(before, img, 550, 20, 64, 8)) << "player 2's did not";

    const std::vector<double> hits = tone_onsets(pcm, TONES.hit, CUE_LEVEL, 0.2);
    const std::vector<double> points = tone_onsets(pcm, TONES.applause * 2, CUE_LEVEL, 0.2);
    ASSERT_EQ(hits.size(), 1u) << "the serve turns at player 1's paddle at once, with the cue";
    ASSERT_EQ(points.size(), 1u);
    // The sound path (the library's buffer, ALSA, the sound server) delays
    // every cue alike; the hit still comes with the serve.
    EXPECT_LT(hits[0], pressed_at + 0.6) << "the hit comes with the serve";
    // Twice its rate: the applause tone sounds an octave up, not at its own pitch.
    EXPECT_LT(tone_level(pcm, TONES.applause, points[0], points[0] + 0.08), CUE_LEVEL / 4);
    // A rally of 119 ticks from the serve to the point.
    EXPECT_NEAR(points[0] - hits[0], 1.19, 0.06);

    SoundRecorder rec2;
    s.x.tap("space");
    EXPECT_TRUE(s.wait_for([](const Image& i) { return find_ball(i).x != 595; }, 2000));
    sleep_ms(200);
    EXPECT_EQ(tone_onsets(rec2.stop(), TONES.hit, CUE_LEVEL, 0.2).size(), 1u)
        << "player 2's serve turns one tick later at the paddle";
    s.quit();
}

TEST(EndToEnd, InactiveWindowHoldsThePlay) {
    Session s;
    ASSERT_NE(s.win, 0u);
    s.x.focus(s.win);
    s.x.tap("f");
    sleep_ms(300); // the ball is in flight
    const Window other = s.x.make_other_window();
    s.x.key("Up", true); // held while away: it does nothing
    s.x.focus(other);
    sleep_ms(150);
    const Image away = s.frame();
    const Spot at_leaving = find_ball(away);
    SoundRecorder rec;
    sleep_ms(1500);
    const Image later = s.frame();
    const std::vector<float> pcm = rec.stop();
    EXPECT_TRUE(same_region(away, later, 0, 0, 640, 480)) << "play stands still";
    EXPECT_TRUE(tone_onsets(pcm, TONES.hit, CUE_LEVEL, 0.2).empty());
    EXPECT_TRUE(tone_onsets(pcm, TONES.applause * 2, CUE_LEVEL, 0.2).empty());
    EXPECT_LT(tone_level(pcm, TONES.music, 0.2, 1.4), MUSIC_LEVEL / 20) << "the music is paused";
    s.x.key("Up", false);
    EXPECT_EQ(top_of(later, 620, BLUE), 200);

    const auto back_at = Clock::now();
    s.x.focus(s.win);
    Image back;
    ASSERT_TRUE(
        s.wait_for([&](const Image& i) { return find_ball(i).x != at_leaving.x; }, 2000, &back));
    // Resumed from the same place: only the ticks since the focus came back
    // (plus the few the library's timer may run at once when the tick
    // callback is installed again), not the 150 missed ones.
    const double back_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - back_at).count();
    const Spot resumed = find_ball(back);
    EXPECT_LE(std::abs(resumed.x - at_leaving.x), 5 * (int(back_ms / 10) + 5)) << back_ms << " ms";
    SoundRecorder after;
    sleep_ms(600);
    EXPECT_GT(tone_level(after.stop(), TONES.music, 0.2, 0.6), MUSIC_LEVEL) << "and goes on";
    s.quit();
}

TEST(EndToEnd, WithoutASoundDeviceTheGamePlaysSilently) {
    // No sound server to reach and no ALSA setting that leads to one.
    Session s(false, {{"HOME", env_or_die("E2E_WORK")}, {"PULSE_SERVER", "unix:/nonexistent"}});
    ASSERT_NE(s.win, 0u);
    EXPECT_TRUE(ball_held_by_p1(s.frame()));
    s.x.focus(s.win);
    s.x.tap("f");
    EXPECT_TRUE(s.wait_for([](const Image& i) { return find_ball(i).x > 100; }, 2000));
    s.quit();
    // One line of the game's own says so; the sound libraries say nothing.
    const std::string err = s.game->stderr_text();
    EXPECT_EQ(err, "paddleball: nie ma dźwięku (nie znalazłem urządzenia ani serwera dźwięku), "
                   "gram bez niego.\n");
}

// When a cue at `tick` sounds, in ms after tick 0: ticks fall due every
// 10 ms, but a tick that scores sleeps 50 ms, and the ticks due meanwhile,
// and the rest of the scoring tick, run at its end.
static double expected_ms(const std::vector<TimedCue>& cues, size_t i) {
    double pause_end = -1;
    for (size_t j = 0; j < i; ++j) {
        if (cues[j].cue == Cue::pause) {
            pause_end = 10.0 * cues[j].tick + 50;
        }
    }
    return std::max(10.0 * cues[i].tick, pause_end);
}

TEST(EndToEnd, WholeMatchWithBothServeKeysHeld) {
    int winner = 0;
    const std::vector<TimedCue> cues = match_with_serve_keys_held(winner);
    ASSERT_EQ(winner, 1);
    std::vector<double> want_hits, want_points;
    for (size_t i = 0; i < cues.size(); ++i) {
        if (cues[i].cue == Cue::hit) {
            want_hits.push_back(expected_ms(cues, i));
        } else if (cues[i].cue == Cue::point) {
            want_points.push_back(expected_ms(cues, i));
        }
    }
    ASSERT_EQ(want_points.size(), 19u) << "1:0, 1:1, ... 10:9";

    Session s;
    ASSERT_NE(s.win, 0u);
    s.x.focus(s.win);
    SoundRecorder rec;
    s.x.key("f", true);
    s.x.key("space", true);
    // The cues' stream starts at 17 ms to the speaker and doubles each time
    // the server says it ran dry (a loaded machine), so every cue after
    // that is heard later by as much: how far it went is watched here.
    int latency_frames = 0;
    Window box = 0;
    for (int waited = 0; box == 0 && waited < 60000; waited += 500) {
        latency_frames = std::max(latency_frames, cue_latency_frames());
        box = s.wait_for_box(500);
    }
    s.x.key("f", false);
    s.x.key("space", false);
    const std::vector<float> pcm = rec.stop();
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(s.x.only_message_boxes(GAME_TITLE)) << "the game window is gone before the box";
    const std::vector<BoxRecord> boxes = boxes_shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Wygral gracz 1!");
    s.dismiss_box(box);
    EXPECT_EQ(s.game->wait_exit(5000), 0);

    const std::vector<double> hits = tone_onsets(pcm, TONES.hit, CUE_LEVEL, 0.2);
    const std::vector<double> points = tone_onsets(pcm, TONES.applause * 2, CUE_LEVEL, 0.2);
    ASSERT_EQ(hits.size(), want_hits.size());
    ASSERT_EQ(points.size(), want_points.size());
    // Every cue at its tick, against the first hit (the serve at tick 0).
    // The mixing and the server's blocks set 35 ms; what the cues' stream
    // learnt on the way comes on top (nothing on a quiet machine).
    ASSERT_GE(latency_frames, 768) << "the cues' stream was never seen";
    const double learnt_ms = (latency_frames - 768) * 1000.0 / SoundRecorder::RATE;
    const double within = 35 + learnt_ms;
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR((hits[i] - hits[0]) * 1000, want_hits[i] - want_hits[0], within)
            << "hit " << i << ", the cues' stream at " << latency_frames << " frames";
    }
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR((points[i] - hits[0]) * 1000, want_points[i] - want_hits[0], within)
            << "point " << i << ", the cues' stream at " << latency_frames << " frames";
    }
    // The game clock over the match, from the first point to the last.
    const double ticks = (want_points.back() - want_points.front()) / 10.0;
    const double seconds = points.back() - points.front();
    EXPECT_NEAR(ticks / seconds, 100.0, 0.5) << ticks << " ticks in " << seconds << " s";
}

TEST(EndToEnd, InstalledLauncherStartsTheGameFromAnywhere) {
    const std::string prefix = env_or_die("E2E_WORK") + "/prefix";
    ASSERT_EQ(std::system((std::string(CMAKE_COMMAND) + " --install '" + BUILD_DIR +
                           "' --prefix '" + prefix + "' >/dev/null")
                              .c_str()),
              0);
    forget_boxes();
    XClient x;
    MediaDir elsewhere; // an empty working directory: the launcher must leave it
    GameProcess game(elsewhere.path, {}, {prefix + "/games/paddleball"});
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u) << game.stderr_text();
    sleep_ms(300);
    EXPECT_TRUE(boxes_shown().empty()) << "every media file was found";
    x.focus(win);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}
