// The game's sound: the music on a stream of its own and the cues on
// another, what the desktop's sound server does under them, and the
// silence of a game held.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "media_writer.h"
#include "xclient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
static const double CUE_LEVEL = 0.1;    // the fixture's hit tone as it plays: 0.2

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

// Whether a hit cue is heard when player 1 serves (the serve turns at
// their own paddle at once): the cues' stream plays.
static bool hit_heard(const OwnSoundServer& server, XClient& x) {
    const ToneFrequencies tones;
    SoundRecorder rec(server.address);
    x.key("f", true);
    sleep_ms(100);
    x.key("f", false);
    sleep_ms(600);
    return !tone_onsets(rec.stop(), tones.hit, CUE_LEVEL, 0.2).empty();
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

// Whatever the server does to the game's streams, the game plays on, its
// music back within a second of a sink being there again, the cues too,
// and Escape ends it as ever.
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
        EXPECT_TRUE(hit_heard(server, x)) << "the cues are back too";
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

// The music and the cues are two streams of the server: the music's deep
// (139 ms: nothing waits on it), the cues' short, as it starts, for a hit
// heard soon after its frame, and asleep while no cue plays. One killed alone costs the other
// nothing: the music plays on without a gap while the cues' stream is opened again.
TEST(Sound, TheMusicAndTheCuesPlayOnStreamsOfTheirOwn) {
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
    sleep_ms(800);
    std::string music, cues;
    for (const std::string& s : server.stream_properties()) {
        (s.find("media.name = \"paddleball music\"") != std::string::npos ? music : cues) = s;
    }
    ASSERT_EQ(server.stream_properties().size(), 2u);
    EXPECT_NE(music.find("paddleball.latency_frames = \"6144\""), std::string::npos) << music;
    EXPECT_NE(cues.find("media.name = \"paddleball\""), std::string::npos) << cues;
    EXPECT_EQ(cues.find("paddleball.latency_frames = \"6144\""), std::string::npos) << cues;
    // Nothing to play, the cues' stream sleeps (corked); a cue wakes it
    // (hit_heard below).
    EXPECT_NE(cues.find("Corked: yes"), std::string::npos) << cues;
    EXPECT_NE(music.find("Corked: no"), std::string::npos) << music;

    SoundRecorder rec(server.address);
    sleep_ms(600);
    server.kill_stream("paddleball");
    sleep_ms(900);
    const std::vector<float> pcm = rec.stop();
    const std::vector<double> onsets = tone_onsets(pcm, tones.music, MUSIC_LEVEL, 0.5);
    ASSERT_FALSE(onsets.empty());
    for (double t = onsets[0]; t + 0.05 <= double(pcm.size()) / SoundRecorder::RATE; t += 0.025) {
        ASSERT_GT(tone_level(pcm, tones.music, t, t + 0.05), MUSIC_LEVEL)
            << "the music without a gap, at " << t << " s";
    }
    // The cues' stream opened again sleeps too while nothing plays, and
    // the hit wakes it.
    bool corked = false;
    for (int i = 0; i < 30 && !corked; ++i) {
        for (const std::string& s : server.stream_properties()) {
            corked = corked || (s.find("media.name = \"paddleball\"") != std::string::npos &&
                                s.find("Corked: yes") != std::string::npos);
        }
        if (!corked) {
            sleep_ms(100);
        }
    }
    EXPECT_TRUE(corked) << "the cues' stream back, asleep";
    EXPECT_TRUE(hit_heard(server, x)) << "the cues' stream is back, and a cue wakes it";
    EXPECT_EQ(server.stream_properties().size(), 2u);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

// A music of 40 steps of 50 ms, each a tone of its own, so that where the
// music stands can be read off a recording.
static const int STEPS = 40;
static const double STEP_S = 0.05;
static double step_hz(int k) {
    return 500 + 100.0 * k;
}

static std::vector<int16_t> stepped_music() {
    const int rate = 22050;
    const int per_step = static_cast<int>(STEP_S * rate);
    std::vector<int16_t> out(static_cast<size_t>(STEPS * per_step));
    for (size_t i = 0; i < out.size(); ++i) {
        const int k = static_cast<int>(i) / per_step;
        out[i] =
            static_cast<int16_t>(0.5 * 32767 * std::sin(2 * M_PI * step_hz(k) * double(i) / rate));
    }
    return out;
}

// The step that sounds in the 20 ms from t, or -1 when none does.
static int step_at(const std::vector<float>& pcm, double t) {
    int best = -1;
    double best_level = MUSIC_LEVEL;
    for (int k = 0; k < STEPS; ++k) {
        const double level = tone_level(pcm, step_hz(k), t, t + 0.02);
        if (level > best_level) {
            best = k;
            best_level = level;
        }
    }
    return best;
}

// Held (the window inactive), the game is silent: its streams are corked
// or what they had is thrown away, not played out; and the music goes on
// from what was last heard, not from where its mixer had got to, about
// 139 ms (nearly three steps) further.
TEST(Sound, HeldTheMusicFallsSilentAndGoesOnFromWhereItWasHeard) {
    MediaDir media;
    put_fixture_media(media);
    media.put("music/mortal.wav", wav_bytes(stepped_music(), 22050));
    GameProcess game(media.path);
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    sleep_ms(1000);
    const Window other = x.make_other_window();
    for (int hold = 0; hold < 3; ++hold) {
        SCOPED_TRACE("hold " + std::to_string(hold));
        SoundRecorder rec;
        sleep_ms(900 + 37 * hold); // the recorder's connection, then some music
        x.focus(other);
        sleep_ms(1000);
        x.focus(win);
        sleep_ms(700);
        const std::vector<float> pcm = rec.stop();
        const double length_s = double(pcm.size()) / SoundRecorder::RATE;
        std::vector<int> steps;
        for (double t = 0; t + 0.02 <= length_s; t += 0.01) {
            steps.push_back(step_at(pcm, t));
        }
        // The silence of the hold: the longest run without a step.
        size_t run_from = 0, run_len = 0;
        for (size_t i = 0; i < steps.size();) {
            size_t j = i;
            while (j < steps.size() && steps[j] < 0) {
                ++j;
            }
            if (j - i > run_len) {
                run_from = i;
                run_len = j - i;
            }
            i = j + 1;
        }
        ASSERT_GT(run_from, 0u) << "music before the hold";
        ASSERT_LT(run_from + run_len, steps.size()) << "and after it";
        EXPECT_GE(double(run_len) * 0.01, 0.85) << "silent the whole hold";
        const int last = steps[run_from - 1], first = steps[run_from + run_len];
        const int advance = (first - last + STEPS) % STEPS;
        std::printf("held %.2f s; last step heard %d, first after %d\n", double(run_len) * 0.01,
                    last, first);
        EXPECT_LE(advance, 1) << "the music goes on from where it was heard";
    }
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

// Under PipeWire, through its PulseAudio service, as most desktops now
// play: both streams play, and come back each time the service is killed
// and started again, five times in quick succession.
TEST(Sound, UnderPipeWireBothStreamsPlayAndComeBack) {
    const ToneFrequencies tones;
    OwnPipeWire server;
    ASSERT_TRUE(server.answers());
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(media.path, {{"XDG_RUNTIME_DIR", server.runtime_dir}});
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    auto both_streams_within = [&](int ms) {
        for (int waited = 0; waited <= ms; waited += 100) {
            std::vector<std::string> names = server.stream_names();
            std::sort(names.begin(), names.end());
            if (names == std::vector<std::string>{"paddleball", "paddleball music"}) {
                return true;
            }
            sleep_ms(100);
        }
        return false;
    };
    auto music_heard = [&] {
        SoundRecorder rec(server.address);
        sleep_ms(1000);
        const std::vector<float> pcm = rec.stop();
        const std::vector<double> onsets = tone_onsets(pcm, tones.music, MUSIC_LEVEL, 0.5);
        return !onsets.empty();
    };
    ASSERT_TRUE(both_streams_within(3000)) << game.stderr_text();
    EXPECT_TRUE(music_heard());
    for (int restart = 0; restart < 5; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        server.crash_pulse();
        sleep_ms(300);
        ASSERT_TRUE(game.running()) << game.stderr_text();
        server.start_pulse();
        const Clock::time_point back_from = Clock::now();
        ASSERT_TRUE(both_streams_within(2000));
        std::printf("PipeWire's service restarted: both streams back after %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - back_from).count());
    }
    EXPECT_TRUE(music_heard()) << "the music plays after the last restart";
    x.focus(win);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
}

// By the arcade rules a rally is heard as it goes: each hit a semitone
// higher for each step of the ball's speed, and from the side of the
// paddle that hit; with --plain every hit is the same, from the middle,
// as by the classic rules.
TEST(Sound, AnArcadeRallyRisesInPitchAndComesFromEachPaddlesSide) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "--plain" : "with the show");
        MediaDir media;
        put_fixture_media(media);
        const std::vector<std::string> options = arcade_demo(plain);
        GameProcess game(media.path, {}, options);
        XClient x;
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(win, 0u);
        SoundRecorder rec("", 2);
        sleep_ms(15000);
        const std::vector<HeardHit> hits = hits_heard(rec.stop(), CUE_LEVEL / 2);
        ASSERT_GE(hits.size(), 8u) << "a demo at master rallies";
        double lowest = 10000, highest = 0;
        int from_left = 0, from_right = 0, centred = 0;
        for (const HeardHit& h : hits) {
            lowest = std::min(lowest, h.hz);
            highest = std::max(highest, h.hz);
            from_left += h.left_over_right > 2.0;
            from_right += h.left_over_right < 0.5;
            centred += h.left_over_right > 0.7 && h.left_over_right < 1.4;
        }
        if (plain) {
            EXPECT_GE(lowest, 980);
            EXPECT_LE(highest, 1020) << "every hit at the one pitch";
            EXPECT_EQ(centred, static_cast<int>(hits.size())) << "every hit from the middle";
        } else {
            EXPECT_LE(lowest, 1030) << "a rally's first returns at the serve's pitch";
            EXPECT_GE(highest, 1240) << "its later ones higher (a speed of 9 is 1260 Hz)";
            EXPECT_EQ(from_left + from_right, static_cast<int>(hits.size()))
                << "every hit from its paddle's side";
            EXPECT_GE(from_left, 3);
            EXPECT_GE(from_right, 3);
        }
        kill(game.pid, SIGTERM);
        game.wait_exit(5000);
    }
}
