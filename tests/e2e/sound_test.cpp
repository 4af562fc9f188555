// The game's sound when the desktop's sound server restarts under it.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

static const char* GAME_TITLE = "paddleball";
static const double MUSIC_LEVEL = 0.05; // the fixture's music tone as it plays: 0.12

static void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A sound server of the test's own, with a null sink as the shared one has,
// that the test can kill and start again in the same place.
struct OwnSoundServer {
    std::string runtime_dir, address;
    pid_t pid = -1;
    OwnSoundServer() {
        std::string tmpl = env_or_die("E2E_WORK") + "/pulse-XXXXXX";
        runtime_dir = mkdtemp(&tmpl[0]);
        chmod(runtime_dir.c_str(), 0700);
        address = "unix:" + runtime_dir + "/pulse/native";
        start();
    }
    bool answers() {
        const std::string cmd = "pactl --server=" + address + " info >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    void start() {
        pid = fork();
        if (pid == 0) {
            setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--disable-shm=yes",
                   "--load=module-null-sink sink_name=capture rate=44100 norewinds=1",
                   "--load=module-native-protocol-unix", static_cast<char*>(nullptr));
            _exit(121);
        }
        for (int i = 0; i < 100 && !answers(); ++i) {
            sleep_ms(50);
        }
        std::system(("pactl --server=" + address + " set-default-sink capture").c_str());
    }
    void crash() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~OwnSoundServer() {
        if (pid > 0) {
            crash();
        }
        std::system(("rm -rf '" + runtime_dir + "'").c_str());
    }
};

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
