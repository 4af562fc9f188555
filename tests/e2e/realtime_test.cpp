// Real-time priority for the sound thread as an ordinary desktop user gets
// it: through RealtimeKit, asked on the system bus, granted by polkit. The
// game runs as the user nobody on a system bus of the test's own, with
// polkit and RealtimeKit on it (desktop-bus.sh), and its own sound server.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const USER = "nobody";
const double MUSIC_LEVEL = 0.05;

// The system bus, polkit and (unless told not to) RealtimeKit, for as long
// as the record lives.
struct DesktopBus {
    std::string dir;
    bool up = false;
    DesktopBus(const std::string& folder, bool with_rtkit) : dir(folder) {
        const std::string script = env_or_die("E2E_REPO") + "/tests/e2e/desktop-bus.sh";
        up =
            std::system(
                (script + " up '" + dir + "' " + USER + (with_rtkit ? "" : " no-rtkit")).c_str()) ==
            0;
    }
    ~DesktopBus() {
        std::system(
            (env_or_die("E2E_REPO") + "/tests/e2e/desktop-bus.sh down '" + dir + "'").c_str());
    }
};

// The scheduling policy of a thread as /proc shows it (the 41st field of
// its stat), -1 if there is no such thread.
int policy_of(pid_t pid, pid_t tid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')'); // the name may hold spaces
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 41 && rest >> field; ++i) {
        if (i == 41) {
            return std::atoi(field.c_str());
        }
    }
    return -1;
}

// The thread that feeds the sound server: the client library's own.
pid_t sound_thread(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    pid_t found = 0;
    DIR* dir = opendir(tasks.c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        std::ifstream comm(tasks + "/" + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "threaded-ml") {
            found = std::atoi(e->d_name);
        }
    }
    if (dir) {
        closedir(dir);
    }
    return found;
}

// The policy the sound thread comes to within ms, or the last seen.
int policy_within(pid_t pid, int wanted, int ms) {
    int seen = -1;
    for (int waited = 0; waited <= ms; waited += 50) {
        const pid_t tid = sound_thread(pid);
        seen = tid ? policy_of(pid, tid) : -1;
        if (seen == wanted) {
            break;
        }
        sleep_ms(50);
    }
    return seen;
}

} // namespace

TEST(Realtime, AnOrdinaryUsersSoundThreadIsMadeRealTimeThroughRealtimeKit) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs the game as the user nobody beside a system bus of its own: needs "
                        "root, which CI has";
    }
    struct Row {
        const char* name;
        bool rtkit;
        int policy; // RealtimeKit's own is round robin
    };
    const Row rows[] = {{"RealtimeKit on the bus", true, SCHED_RR},
                        {"no RealtimeKit: nothing said, and no real-time", false, SCHED_OTHER}};
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = env_or_die("E2E_WORK") + "/realtime-" + std::to_string(n++);
        const std::string game_dir = dir + "/game";
        ASSERT_EQ(std::system(("mkdir -p '" + game_dir + "' && cp '" + env_or_die("E2E_GAME") +
                               "' '" + game_dir + "/paddleball'")
                                  .c_str()),
                  0);
        write_fixture_media(game_dir);
        std::system(("chmod -R a+rX '" + dir + "'").c_str());
        DesktopBus bus(dir, r.rtkit);
        ASSERT_TRUE(bus.up);
        OwnSoundServer server(USER);
        ASSERT_TRUE(server.answers());
        std::vector<std::string> command = as_user(USER);
        command.push_back(game_dir + "/paddleball");
        GameProcess game(game_dir,
                         {{"XDG_RUNTIME_DIR", server.runtime_dir},
                          {"HOME", server.runtime_dir},
                          {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir + "/bus"}},
                         command);
        XClient x;
        const Window win = x.wait_for_game_window("paddleball", 10000);
        ASSERT_NE(win, 0u) << game.stderr_text();
        x.focus(win);
        EXPECT_EQ(policy_within(game.pid, r.policy, 3000), r.policy);
        {
            const ToneFrequencies tones;
            SoundRecorder rec(server.address);
            sleep_ms(800);
            EXPECT_GT(tone_level(rec.stop(), tones.music, 0.4, 0.8), MUSIC_LEVEL)
                << "the game plays its music as that user";
        }
        if (r.rtkit) {
            // Past the soft RLIMIT_RTTIME: the thread leaves real-time, the
            // game plays on.
            kill(game.pid, SIGXCPU);
            EXPECT_EQ(policy_within(game.pid, SCHED_OTHER, 1000), SCHED_OTHER);
            sleep_ms(300);
            EXPECT_TRUE(game.running());
        }
        x.focus(win);
        x.tap("Escape");
        EXPECT_EQ(game.wait_exit(5000), 0);
        EXPECT_EQ(game.stderr_text(), "") << "nothing said about real-time, either way";
    }
}
