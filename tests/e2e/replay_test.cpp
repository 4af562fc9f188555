// Recordings as a player makes and watches them: a match recorded by the
// real game and played again by it, with the same points at the same
// moments and the same box; one ended by a signal; files that are no
// recording.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static const char* GAME_TITLE = "paddleball";
static const ToneFrequencies TONES;
static const double CUE_LEVEL = 0.02;

// Small paddles: the computers miss often and a match lasts under a minute.
static void put_short_match_media(const MediaDir& media) {
    put_fixture_media(media);
    media.put("sprites/padle.bmp", bmp_bytes(make_image(20, 16, Rgb{248, 0, 0})));
    media.put("sprites/padle2.bmp", bmp_bytes(make_image(20, 16, Rgb{0, 0, 248})));
}

static std::vector<std::string> game_with(std::vector<std::string> options) {
    options.insert(options.begin(), env_or_die("E2E_GAME"));
    return options;
}

// What the game writes to standard output, run to its end in dir.
static std::string output_of(const std::string& dir, const std::string& options, int& status) {
    const std::string cmd = "cd '" + dir + "' && '" + env_or_die("E2E_GAME") + "' " + options;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) {
        out += buf;
    }
    const int st = p ? pclose(p) : -1;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

static bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A match as heard: its point and hit cues, and the box that ends it.
struct Heard {
    std::vector<double> points, hits;
    std::string box;
};

static Heard hear_to_the_box(GameProcess& game, int timeout_ms) {
    XClient x;
    Heard heard;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    EXPECT_NE(win, 0u);
    if (!win) {
        return heard;
    }
    x.focus(win);
    SoundRecorder rec;
    const Window box = x.wait_for_window(GAME_TITLE, "Xmessage", timeout_ms);
    const std::vector<float> pcm = rec.stop();
    EXPECT_NE(box, 0u) << "the match ends in its box";
    // The applause lasts 100 ms at its doubled rate; held 60 ms, so that the
    // overtones of several hits clipped together do not count as a point.
    for (size_t at : tone_onset_samples(pcm, TONES.applause * 2, CUE_LEVEL, 0.3, 0.06)) {
        heard.points.push_back(double(at) / SoundRecorder::RATE);
    }
    heard.hits = tone_onsets(pcm, TONES.hit, CUE_LEVEL, 0.1);
    const std::vector<BoxRecord> boxes = boxes_shown();
    heard.box = boxes.empty() ? "" : boxes.back().text;
    if (box) {
        x.focus(box);
        x.tap("Return");
    }
    EXPECT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
    return heard;
}

// How many points of a are at the same moment of the match as one of b,
// within 40 ms, the two recordings lined up on one of their first points.
static size_t points_at_the_same_moments(const std::vector<double>& a,
                                         const std::vector<double>& b) {
    size_t best = 0;
    for (size_t i = 0; i < std::min<size_t>(2, a.size()); ++i) {
        for (size_t j = 0; j < std::min<size_t>(2, b.size()); ++j) {
            const double offset = b[j] - a[i];
            size_t matched = 0;
            for (double t : a) {
                matched += std::any_of(b.begin(), b.end(),
                                       [&](double u) { return std::abs(u - t - offset) < 0.04; });
            }
            best = std::max(best, matched);
        }
    }
    return best;
}

TEST(Replay, ARecordedMatchPlaysAgainWithTheSamePointsAndTheSameBox) {
    MediaDir media;
    put_short_match_media(media);
    const std::string file = media.path + "/match.replay";
    forget_boxes();
    Heard played;
    {
        GameProcess game(
            media.path, {},
            game_with({"--computer", "both", "--level", "easy", "--seed", "13", "--record", file}));
        played = hear_to_the_box(game, 120000);
    }
    ASSERT_TRUE(exists(file)) << "written";
    EXPECT_FALSE(exists(file + ".part")) << "and renamed when complete";
    ASSERT_GE(played.points.size(), 10u);
    struct stat st {};
    stat(file.c_str(), &st);
    std::printf("a whole match of %zu points: %lld bytes\n", played.points.size(),
                static_cast<long long>(st.st_size));

    int status = 0;
    const std::string checked = output_of(media.path, "--replay match.replay --check", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(checked.substr(0, played.box.size()), played.box) << checked;
    int score1 = -1, score2 = -1;
    std::sscanf(checked.c_str() + played.box.size(), " %d:%d", &score1, &score2);
    EXPECT_EQ(played.points.size(), size_t(score1 + score2)) << "every point heard: " << checked;

    forget_boxes();
    GameProcess replay(media.path, {}, game_with({"--replay", file}));
    const Heard again = hear_to_the_box(replay, 120000);
    EXPECT_EQ(again.box, played.box);
    // The same points at the same moments of the match (100 ticks a second,
    // a tick late or early at most as the clock runs).
    ASSERT_EQ(again.points.size(), played.points.size());
    EXPECT_EQ(points_at_the_same_moments(played.points, again.points), played.points.size());
    EXPECT_NEAR(double(again.hits.size()), double(played.hits.size()), 2);
}

// A match by the arcade rules, recorded: its file names them, and played
// back and checked by them it ends as it was played. With paddles too narrow
// for those rules the game says so in one line and opens no window.
TEST(Replay, AnArcadeMatchIsRecordedAndPlaysBackByItsRules) {
    MediaDir media;
    put_short_match_media(media);
    const std::string file = media.path + "/arcade.replay";
    forget_boxes();
    Heard played;
    {
        GameProcess game(media.path, {},
                         game_with({"--rules", "arcade", "--computer", "both", "--level", "easy",
                                    "--seed", "13", "--record", file}));
        played = hear_to_the_box(game, 120000);
    }
    ASSERT_TRUE(exists(file));
    std::ifstream in(file, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    EXPECT_EQ(head[4], 4) << "the format that names the rules and what auto knew of the reach";
    int status = 0;
    const std::string checked = output_of(media.path, "--replay arcade.replay --check", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(checked.substr(0, played.box.size()), played.box) << checked;

    MediaDir narrow;
    put_fixture_media(narrow);
    narrow.put("sprites/padle.bmp", bmp_bytes(make_image(11, 80, Rgb{248, 0, 0})));
    const std::string refused =
        output_of(narrow.path, "--rules arcade --computer both 2>&1", status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;
    EXPECT_NE(refused.find("co najmniej 12 pikseli, a ta ma 11"), std::string::npos) << refused;
    output_of(narrow.path, "--rules sideways 2>/dev/null", status);
    EXPECT_EQ(status, 2);
}

// A recording ended by a signal is complete up to where the match stood,
// and plays to there.
TEST(Replay, AMatchEndedBySigtermPlaysToWhereItEnded) {
    MediaDir media;
    put_short_match_media(media);
    const std::string file = media.path + "/cut.replay";
    {
        GameProcess game(media.path, {},
                         game_with({"--computer", "both", "--seed", "4", "--record", file}));
        XClient x;
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(win, 0u);
        x.focus(win);
        sleep_ms(7000);
        kill(game.pid, SIGTERM);
        EXPECT_EQ(game.wait_exit(5000), -2);
        EXPECT_EQ(game.term_signal, SIGTERM);
    }
    ASSERT_TRUE(exists(file));
    int status = 0;
    const std::string checked = output_of(media.path, "--replay cut.replay --check", status);
    EXPECT_EQ(status, 0);
    const std::string before = "Nagranie kończy się przed końcem meczu, przy wyniku ";
    ASSERT_EQ(checked.substr(0, before.size()), before) << checked;
    const std::string score = checked.substr(before.size(), checked.find('.') - before.size());

    forget_boxes();
    GameProcess replay(media.path, {}, game_with({"--replay", file, "--speed", "4"}));
    XClient x;
    ASSERT_NE(x.wait_for_window(GAME_TITLE, "Xmessage", 15000), 0u);
    const std::vector<BoxRecord> boxes = boxes_shown();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Koniec nagrania: mecz przerwano przy wyniku " + score + ".");
}

// A recording in a few seconds: a demo, left with Escape.
static void record_briefly(const MediaDir& media, const std::vector<std::string>& options,
                           const std::map<std::string, std::string>& env = {}) {
    GameProcess game(media.path, env, game_with(options));
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    sleep_ms(2500);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
}

static std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                out.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return out;
}

TEST(Replay, WithoutAFileTheRecordingGoesToTheDataFolderAndWithoutTheOptionNowhere) {
    MediaDir media;
    put_fixture_media(media);
    const std::string data = media.path + "/data", home = media.path + "/home";
    mkdir(home.c_str(), 0700);
    record_briefly(media, {}, {{"XDG_DATA_HOME", data}, {"HOME", home}});
    EXPECT_FALSE(exists(data)) << "the default game writes nothing";
    EXPECT_TRUE(files_in(home).empty());

    record_briefly(media, {"--computer", "both", "--record"},
                   {{"XDG_DATA_HOME", data}, {"HOME", home}});
    const std::vector<std::string> made = files_in(data + "/paddleball/replays");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0].find(".replay"), std::string::npos) << made[0];
    EXPECT_EQ(made[0].find(".part"), std::string::npos) << made[0];
    int status = 0;
    output_of(media.path, "--replay 'data/paddleball/replays/" + made[0] + "' --check", status);
    EXPECT_EQ(status, 0);
}

static std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files that are no recording to play: one line that says what is wrong,
// status 3, no window and no box.
TEST(Replay, FilesThatCannotBePlayedAreSaidInOneLine) {
    MediaDir media;
    put_short_match_media(media);
    record_briefly(media, {"--computer", "both", "--record", media.path + "/good.replay"});
    const std::vector<uint8_t> good = bytes_of(media.path + "/good.replay");
    ASSERT_GT(good.size(), 60u);
    std::vector<uint8_t> cut(good.begin(), good.end() - 3), flipped = good, later = good;
    flipped[good.size() / 2] ^= 0x10;
    later[4] = 9;
    media.put("cut.replay", cut);
    media.put("flipped.replay", flipped);
    media.put("later.replay", later);
    media.put("empty.replay", {});
    mkdir((media.path + "/folder.replay").c_str(), 0755);
    {
        FILE* f = std::fopen((media.path + "/enormous.replay").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), 100 << 20), 0);
        std::fclose(f);
    }
    MediaDir other;
    put_fixture_media(other); // paddles of 20x80
    other.put("good.replay", good);
    struct Row {
        const char* name;
        std::string dir, file;
        const char* says;
    };
    const Row rows[] = {
        {"cut short", media.path, "cut.replay", "jest uszkodzone"},
        {"a bit flipped", media.path, "flipped.replay", "jest uszkodzone"},
        {"of a later format", media.path, "later.replay", "z nowszej wersji gry"},
        {"of another program", media.path, "sprites/ball.bmp", "nie jest nagraniem"},
        {"empty", media.path, "empty.replay", "jest puste"},
        {"enormous", media.path, "enormous.replay", "za duży"},
        {"a folder", media.path, "folder.replay", "to katalog"},
        {"missing", media.path, "none.replay", "nie mogę odczytać"},
        {"made with other pictures", other.path, "good.replay", "innej wielkości"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        forget_boxes();
        GameProcess game(row.dir, {}, game_with({"--replay", row.file}));
        EXPECT_EQ(game.wait_exit(5000), 3);
        const std::string err = game.stderr_text();
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(boxes_shown().empty());
    }
    XClient x;
    EXPECT_TRUE(x.windows_named(GAME_TITLE, false).empty()) << "no window was opened";
}

// The pitches and sides of an arcade match's hits, as the host heard them
// and as its recording played back sounds them: the same, hit for hit
// (the two recordings of sound started a moment apart, so the lists are
// matched at their best offset of a few hits).
TEST(Replay, AnArcadeRecordingSoundsEachHitAsThePlayersHeardIt) {
    MediaDir media;
    put_fixture_media(media);
    const std::string file = media.path + "/arcade.replay";
    auto hear = [&](const std::vector<std::string>& options) {
        GameProcess game(media.path, {}, game_with(options));
        XClient x;
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        EXPECT_NE(win, 0u);
        SoundRecorder rec("", 2);
        sleep_ms(18000);
        const std::vector<HeardHit> hits = hits_heard(rec.stop(), 0.05);
        kill(game.pid, SIGTERM);
        game.wait_exit(5000);
        return hits;
    };
    const std::vector<HeardHit> live = hear({"--rules", "arcade", "--computer", "both", "--level",
                                             "master", "--seed", "21", "--record", file});
    const std::vector<HeardHit> played = hear({"--replay", file});
    ASSERT_GE(live.size(), 10u);
    ASSERT_GE(played.size(), 10u);
    const int best = hits_in_common(live, played, -3, 3);
    const size_t fewer = std::min(live.size(), played.size());
    EXPECT_GE(best, static_cast<int>(fewer) - 4) << "of " << fewer << " hits";
    double highest = 0;
    for (const HeardHit& h : played) {
        highest = std::max(highest, h.hz);
    }
    EXPECT_GE(highest, 1240) << "the played-back rally rises too";
}
