// The game's sound when the desktop's sound server restarts under it.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

static const char* GAME_TITLE = "paddleball";
static const double MUSIC_LEVEL = 0.05; // the fixture's music tone as it plays: 0.12

static void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using Clock = std::chrono::steady_clock;

// Seconds from `since` until the music is heard on the server's sink, as
// far as a recording of 1.2 s started now can tell; negative if not at all.
// The recorder's own connection counts against the time.
static double seconds_until_music(const OwnSoundServer& server, Clock::time_point since) {
    const ToneFrequencies tones;
    SoundRecorder rec(server.address);
    const double recording_from = std::chrono::duration<double>(Clock::now() - since).count();
    sleep_ms(1200);
    const std::vector<float> pcm = rec.stop();
    const std::vector<double> onsets = tone_onsets(pcm, tones.music, MUSIC_LEVEL, 0.5);
    if (onsets.empty() ||
        tone_level(pcm, tones.music, onsets[0] + 0.1, onsets[0] + 0.5) <= MUSIC_LEVEL) {
        return -1;
    }
    return recording_from + onsets[0];
}

// Wake-ups a second of the sound server client's thread over ms.
static double client_thread_wakeups_per_second(pid_t game, int ms) {
    const std::string tasks = "/proc/" + std::to_string(game) + "/task";
    auto switches = [&]() {
        long total = -1;
        DIR* dir = opendir(tasks.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr) {
            const std::string base = tasks + "/" + e->d_name;
            std::ifstream comm(base + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name != "threaded-ml") {
                continue;
            }
            std::ifstream status(base + "/status");
            std::string line;
            total = 0;
            while (std::getline(status, line)) {
                if (line.find("ctxt_switches:") != std::string::npos) {
                    total += std::stol(line.substr(line.find(':') + 1));
                }
            }
        }
        if (dir) {
            closedir(dir);
        }
        return total;
    };
    const long before = switches();
    sleep_ms(ms);
    const long after = switches();
    return before < 0 || after < 0 ? -1 : double(after - before) * 1000.0 / ms;
}

// Whatever the server does to the game's stream, the game plays on, its
// music back within a second of a sink being there again, and Escape ends
// it as ever.
TEST(Sound, TheGamePlaysOnWhateverTheSoundServerDoes) {
    struct Row {
        const char* name;
        // Disturbs the server under the running game; returns the moment
        // from which the music must be back within a second.
        std::function<Clock::time_point(OwnSoundServer&, XClient&, Window, GameProcess&)> run;
    };
    const Row rows[] = {
        {"the stream killed",
         [](OwnSoundServer& server, XClient&, Window, GameProcess&) {
             server.kill_streams();
             return Clock::now();
         }},
        {"the only sink unloaded for 5 s",
         [](OwnSoundServer& server, XClient&, Window, GameProcess& game) {
             server.unload_sink();
             sleep_ms(5000);
             EXPECT_TRUE(game.running()) << "silent meanwhile";
             server.load_sink();
             return Clock::now();
         }},
        {"the server killed and started 10 times, 0.3 to 1 s apart",
         [](OwnSoundServer& server, XClient&, Window, GameProcess& game) {
             std::mt19937 random(26);
             std::uniform_int_distribution<int> gap_ms(300, 1000);
             for (int i = 0; i < 10; ++i) {
                 server.crash();
                 sleep_ms(gap_ms(random));
                 server.start();
                 sleep_ms(gap_ms(random));
                 EXPECT_TRUE(game.running()) << "restart " << i;
             }
             return Clock::now();
         }},
        {"the server back without a sink for 40 s",
         [](OwnSoundServer& server, XClient&, Window, GameProcess& game) {
             server.crash();
             server.start(false);
             sleep_ms(5000);
             const double wakeups = client_thread_wakeups_per_second(game.pid, 30000);
             std::printf("sound client's wake-ups a second while no sink is there: %.1f\n",
                         wakeups);
             EXPECT_GE(wakeups, 0) << "the client's thread is there";
             EXPECT_LT(wakeups, 50) << "it waits, it does not spin";
             sleep_ms(5000);
             EXPECT_TRUE(game.running());
             server.load_sink();
             return Clock::now();
         }},
        {"the stream killed while the window is inactive",
         [](OwnSoundServer& server, XClient& x, Window win, GameProcess&) {
             const Window other = x.make_other_window();
             x.focus(other);
             sleep_ms(300);
             server.kill_streams();
             sleep_ms(1000);
             x.focus(win);
             return Clock::now();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OwnSoundServer server;
        ASSERT_TRUE(server.answers());
        MediaDir media;
        put_fixture_media(media);
        GameProcess game(media.path, {{"XDG_RUNTIME_DIR", server.runtime_dir}});
        XClient x;
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(win, 0u);
        x.focus(win);
        sleep_ms(500);
        const Clock::time_point since = row.run(server, x, win, game);
        ASSERT_TRUE(game.running()) << game.stderr_text();
        const double back_s = seconds_until_music(server, since);
        EXPECT_GE(back_s, 0) << "the music came back";
        EXPECT_LE(back_s, 1.0) << "within a second";
        std::printf("%s: music back %.0f ms after\n", row.name, back_s * 1000);
        x.focus(win);
        x.tap("Escape");
        EXPECT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
    }
}

TEST(Sound, MusicComesBackWithinASecondOfTheSoundServerRestarting) {
    const ToneFrequencies tones;
    OwnSoundServer server;
    ASSERT_TRUE(server.answers());
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"XDG_RUNTIME_DIR", server.runtime_dir}});
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    {
        SoundRecorder before(server.address);
        sleep_ms(500);
        EXPECT_GT(tone_level(before.stop(), tones.music, 0.1, 0.5), MUSIC_LEVEL);
    }
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        server.crash();
        sleep_ms(700); // the game plays on with no server at all
        ASSERT_TRUE(game.running()) << game.stderr_text();
        server.start();
        ASSERT_TRUE(server.answers());
        // From the moment the server answers: the recorder itself needs
        // 0.3 s to connect, which counts against the second.
        const auto ready = std::chrono::steady_clock::now();
        SoundRecorder after(server.address);
        const double connected_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - ready).count();
        sleep_ms(1200);
        const std::vector<float> pcm = after.stop();
        const std::vector<double> onsets = tone_onsets(pcm, tones.music, MUSIC_LEVEL, 0.5);
        ASSERT_FALSE(onsets.empty()) << "the music never came back";
        const double back_s = connected_s + onsets[0];
        EXPECT_LE(back_s, 1.0) << "the music came back " << back_s << " s after the server";
        EXPECT_GT(tone_level(pcm, tones.music, onsets[0] + 0.1, onsets[0] + 0.5), MUSIC_LEVEL)
            << "and stays";
        std::printf("sound back %.0f ms after the server answered\n", back_s * 1000);
    }
    x.focus(win);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

TEST(Sound, TheMusicLoops) {
    // The fixture's music lasts 2 s; well past that it still plays.
    const ToneFrequencies tones;
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path);
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    sleep_ms(2300);
    SoundRecorder rec;
    sleep_ms(1000);
    EXPECT_GT(tone_level(rec.stop(), tones.music, 0.0, 1.0), MUSIC_LEVEL);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}
