// Two real games over this machine's loopback, each on an X server and a
// sound server of its own, through a UDP relay of the test's own between
// them that delays, drops, duplicates and reorders their datagrams by a
// seed.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "home_net.h"
#include "replay_file.h"
#include "udp_relay.h"
#include "xclient.h"

#include <X11/Xutil.h>

#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static const char* GAME_TITLE = "paddleball";
static const char* LEFT_TEXT = "Drugi gracz wyszedł z gry.";
static const char* LOST_TEXT = "Połączenie z drugim graczem zostało zerwane.";

static std::vector<std::string> box_texts(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        return out;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (std::string(e->d_name).rfind("text.", 0) == 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream f(dir + "/" + name);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        out.push_back(text);
    }
    return out;
}

static std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// Small paddles: the computers miss often and a match lasts under a minute.
static void put_short_match_media(const MediaDir& media, int paddle_h = 16) {
    put_fixture_media(media);
    media.put("sprites/padle.bmp", bmp_bytes(make_image(20, paddle_h, Rgb{248, 0, 0})));
    media.put("sprites/padle2.bmp", bmp_bytes(make_image(20, paddle_h, Rgb{0, 0, 248})));
}

// One player's machine: its X server, its sound server, its media and its
// game, whose boxes are noted in a folder of its own.
struct Machine {
    MediaDir media;
    OwnXServer x;
    OwnSoundServer sound;
    std::string boxes;
    std::unique_ptr<GameProcess> game;
    std::unique_ptr<XClient> client;
    std::string program; // the game this machine runs; this build's when empty

    explicit Machine(int paddle_h = 16) {
        put_short_match_media(media, paddle_h);
        boxes = media.path + "/boxes";
        mkdir(boxes.c_str(), 0700);
    }
    // `in_front`: what runs the game (another machine's namespace).
    void start(const std::vector<std::string>& options,
               const std::vector<std::string>& in_front = {}) {
        std::vector<std::string> command = in_front;
        command.push_back(program.empty() ? env_or_die("E2E_GAME") : program);
        command.insert(command.end(), options.begin(), options.end());
        game = std::make_unique<GameProcess>(
            media.path,
            std::map<std::string, std::string>{{"DISPLAY", x.display},
                                               {"PULSE_SERVER", sound.address},
                                               {"E2E_BOX_DIR", boxes},
                                               {"XDG_STATE_HOME", media.path + "/state"},
                                               {"PADDLEBALL_NET_FIGURES", media.path + "/figures"},
                                               {"PADDLEBALL_SCREEN_TEXT", media.path + "/screen"}},
            command);
    }
    XClient& x_client() {
        if (!client) {
            client = std::make_unique<XClient>(x.display);
        }
        return *client;
    }
    Window window(int timeout_ms) {
        return x_client().wait_for_game_window(GAME_TITLE, timeout_ms);
    }
    // The first box's text, waited for up to timeout_ms; empty if none came.
    std::string box(int timeout_ms) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            // The file is there before its text is: wait for the text.
            const std::vector<std::string> texts = box_texts(boxes);
            if (!texts.empty() && !texts[0].empty()) {
                return texts[0];
            }
            sleep_ms(20);
        } while (Clock::now() < until);
        return "";
    }
    std::string stderr_text() const { return game ? game->stderr_text() : ""; }
    // The text of the window's lines, as the game last wrote them.
    std::string screen() const {
        std::ifstream f(media.path + "/screen");
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// A host and a joining game through a relay, both started and connected.
struct Pair {
    Machine host, joiner;
    int host_port = free_port();
    std::unique_ptr<Relay> relay;

    Pair(Relay::Conditions link, uint64_t seed, const std::vector<std::string>& host_options,
         const std::vector<std::string>& joiner_options) {
        relay = std::make_unique<Relay>(host_port, link, seed);
        std::vector<std::string> h = {"--host", "--port", std::to_string(host_port)};
        h.insert(h.end(), host_options.begin(), host_options.end());
        host.start(h);
        EXPECT_NE(host.window(10000), 0u) << host.stderr_text();
        std::vector<std::string> j = {"--join", "127.0.0.1", "--port", std::to_string(relay->port)};
        j.insert(j.end(), joiner_options.begin(), joiner_options.end());
        joiner.start(j);
        EXPECT_NE(joiner.window(15000), 0u) << joiner.stderr_text();
    }
};

// A recording's bytes after its header, where the two sides' files differ
// (each names its own side as played here and the other as remote).
static std::vector<uint8_t> after_header(const std::vector<uint8_t>& file) {
    const size_t learnt = file.size() > 4 && file[4] >= 2 ? 2 * 4 : 0; // format 2 on
    const size_t rules = file.size() > 4 && file[4] >= 3 ? 1 : 0;      // format 3 on
    const size_t reach = file.size() > 4 && file[4] >= 4 ? 2 * 27 : 0; // format 4 on
    const size_t header =
        6 + (file.size() > 5 ? file[5] : 0) + 12 + 2 * 10 + learnt + rules + reach + 4;
    return file.size() > header ? std::vector<uint8_t>(file.begin() + header, file.end())
                                : std::vector<uint8_t>();
}

static std::string check_line(const std::string& dir, const std::string& file) {
    const std::string cmd =
        "cd '" + dir + "' && '" + env_or_die("E2E_GAME") + "' --replay '" + file + "' --check 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) {
        out += buf;
    }
    if (p) {
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

struct LinkRow {
    const char* name;
    Relay::Conditions link;
    bool garbage;   // a stranger's datagrams at the host's port all along
    int cut_ms = 0; // the link cut this long, 3 s into the match
};

// A figure of the figures file a game writes at its end, or -1.
// What the broker of the test internet still retains once a match is over,
// "" when nothing. mosquitto_sub -R prints the retained messages, which
// come first, and stops at the first live one (status 0, nothing printed:
// a side's last messages may still be on their way) or after 1 s.
static std::string retained_on_broker(const HomeNet& net) {
    const std::string out =
        net.run('i', "mosquitto_sub -h 172.31.0.1 -t '#' -v --retained-only -W 1");
    return out == "Timed out\n[status 27]" || out == "[status 0]" ? "" : out;
}

static long figure(const Machine& m, const std::string& name) {
    std::ifstream f(m.media.path + "/figures");
    std::string word;
    long value = 0;
    while (f >> word >> value) {
        if (word == name) {
            return value;
        }
        f.ignore(1 << 20, '\n');
    }
    return -1;
}

static bool quiet_band(const Image& picture) {
    if (picture.w <= 5 || picture.h <= 240) {
        return false; // no window to look at
    }
    const Rgb band = picture.at(5, 240);
    return band.r > 240 && band.g > 240 && band.b > 120 && band.b < 200;
}

// A link cut mid-match: both sides hold the match and say so (the ball
// stands still), and play goes on when it is back.
static void cut_and_restore(Pair& pair, int cut_ms) {
    const Window host_window = pair.host.window(1000);
    const Window joiner_window = pair.joiner.window(1000);
    ASSERT_NE(joiner_window, 0u);
    sleep_ms(3000);
    pair.relay->cut = true;
    sleep_ms(2000);
    const Image joiner_held = pair.joiner.x_client().capture(joiner_window);
    EXPECT_TRUE(quiet_band(pair.host.x_client().capture(host_window)))
        << "the host says the link is quiet";
    EXPECT_TRUE(quiet_band(joiner_held)) << "so does the joining side";
    const Spot ball = find_ball(joiner_held);
    sleep_ms(500);
    const Spot still = find_ball(pair.joiner.x_client().capture(joiner_window));
    EXPECT_EQ(ball.x, still.x) << "the match is held";
    EXPECT_EQ(ball.y, still.y);
    sleep_ms(cut_ms - 2500);
    pair.relay->cut = false;
    bool moved = false;
    for (int i = 0; i < 30 && !moved; ++i) {
        sleep_ms(100);
        const Image now = pair.joiner.x_client().capture(joiner_window);
        const Spot at = find_ball(now);
        moved = !quiet_band(now) && (at.x != ball.x || at.y != ball.y);
    }
    EXPECT_TRUE(moved) << "play goes on when the link is back";
}

// A stranger sending garbage at the host's port: random lengths and
// bytes, some shaped like the start of an ENet datagram; bounded in count
// and time.
static void send_garbage(int port, std::atomic<bool>& stop, uint64_t seed) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = loopback(port);
    std::mt19937_64 random(seed);
    for (int i = 0; i < 20000 && !stop; ++i) {
        uint8_t buf[600];
        const size_t n = random() % sizeof buf;
        for (size_t k = 0; k < n; ++k) {
            buf[k] = static_cast<uint8_t>(random());
        }
        sendto(s, buf, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        sleep_ms(2);
    }
    close(s);
}

class NetMatch : public ::testing::TestWithParam<LinkRow> {};

// Both sides ended one match in the same box, recorded it the same (in
// the given format) and the check of either recording says that result.
// One match both sides played to its end: a winner's box on the host and
// the same on the other side; where both recorded it (match.replay), one
// match in both recordings, of the format given (0: any), whose check
// says that winner on both.
static void expect_one_match(const Machine& host, const Machine& joiner,
                             const std::string& host_box, const std::string& joiner_box,
                             bool recorded, int format = 0) {
    ASSERT_TRUE(host_box == "Wygral gracz 1!" || host_box == "Wygral gracz 2!")
        << host_box << "\n"
        << host.stderr_text();
    EXPECT_EQ(joiner_box, host_box) << joiner.stderr_text();
    if (!recorded) {
        return;
    }
    const std::vector<uint8_t> h = bytes_of(host.media.path + "/match.replay");
    const std::vector<uint8_t> j = bytes_of(joiner.media.path + "/match.replay");
    ASSERT_GT(h.size(), 100u);
    if (format != 0) {
        EXPECT_EQ(h[4], format);
    }
    EXPECT_TRUE(after_header(h) == after_header(j)) << h.size() << " " << j.size();
    const std::string result = check_line(host.media.path, "match.replay");
    EXPECT_EQ(result.rfind(host_box, 0), 0u) << result;
    EXPECT_EQ(check_line(joiner.media.path, "match.replay"), result);
}

// Both sides' computers play a whole match through the link: the same box
// on both, and the same match tick for tick: both recordings hold the same
// controls at every tick and the same state hashes, and say the same
// result. A link cut for 5 s on the way holds the match and loses nothing.
TEST_P(NetMatch, BothComputersPlayTheSameMatchToTheSameBox) {
    const LinkRow row = GetParam();
    Pair pair(
        row.link, 11,
        {"--computer", "left", "--level", "easy", "--seed", "5", "--record", "match.replay"},
        {"--computer", "right", "--level", "easy", "--seed", "9", "--record", "match.replay"});
    std::atomic<bool> stop_garbage{false};
    std::thread garbage;
    if (row.garbage) {
        garbage = std::thread([&] { send_garbage(pair.host_port, stop_garbage, 77); });
    }
    if (row.cut_ms) {
        cut_and_restore(pair, row.cut_ms);
    }
    const std::string host_box = pair.host.box(240000);
    const std::string joiner_box = pair.joiner.box(10000);
    stop_garbage = true;
    if (garbage.joinable()) {
        garbage.join();
    }
    expect_one_match(pair.host, pair.joiner, host_box, joiner_box, true, 2);
    for (const Machine* m : {&pair.host, &pair.joiner}) {
        const long longest = figure(*m, "quiet_longest_ms");
        if (row.cut_ms) {
            EXPECT_GE(figure(*m, "quiet_holds"), 1);
            EXPECT_GT(longest, row.cut_ms - 500);
            EXPECT_LT(longest, row.cut_ms + 2000);
        } else {
            EXPECT_LT(longest, 750) << "no hold on a link that never went quiet";
        }
    }
}

// The three links of every run; with PADDLEBALL_NET_SOAK set, every pair
// of 0, 40 and 100 ms round trips and 0, 2 and 5 % loss (a soak of about
// eight minutes).
static std::vector<LinkRow> link_rows() {
    if (!std::getenv("PADDLEBALL_NET_SOAK")) {
        return {LinkRow{"rtt0_loss0_garbage", {0, 0, 0, 0}, true},
                LinkRow{"rtt40_loss2_cut8s", {18, 4, 0.02, 0.01}, false, 8000},
                LinkRow{"rtt100_loss5", {45, 10, 0.05, 0.02}, false}};
    }
    static const char* const names[3][3] = {{"rtt0_loss0", "rtt0_loss2", "rtt0_loss5"},
                                            {"rtt40_loss0", "rtt40_loss2", "rtt40_loss5"},
                                            {"rtt100_loss0", "rtt100_loss2", "rtt100_loss5"}};
    const int delays[3][2] = {{0, 0}, {18, 4}, {45, 10}};
    const double losses[3] = {0, 0.02, 0.05};
    std::vector<LinkRow> rows;
    for (int d = 0; d < 3; ++d) {
        for (int l = 0; l < 3; ++l) {
            rows.push_back(LinkRow{names[d][l],
                                   {delays[d][0], delays[d][1], losses[l], losses[l] / 2},
                                   d == 0 && l == 0});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Links, NetMatch, ::testing::ValuesIn(link_rows()),
                         [](const ::testing::TestParamInfo<LinkRow>& r) { return r.param.name; });

// The top of the right (blue) paddle on the screen now, or -1: read from
// the strip of the window it moves in, which the X server hands over far
// quicker than the whole window.
static int blue_paddle_top(XClient& x, Window w) {
    const int strip_x = 600, strip_w = 40, strip_h = 480;
    XImage* img = XGetImage(x.dpy, w, strip_x, 0, strip_w, strip_h, AllPlanes, ZPixmap);
    if (!img) {
        return -1;
    }
    int top = -1;
    for (int y = 0; y < strip_h && top < 0; ++y) {
        for (int i = 0; i < strip_w; ++i) {
            const unsigned long p = XGetPixel(img, i, y);
            const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (b > 200 && r < 40 && g < 40) {
                top = y;
                break;
            }
        }
    }
    XDestroyImage(img);
    return top;
}

// A person's key on one side moves that paddle on its own screen at once,
// as in a game at one keyboard, whatever the link's delay, and the other
// side sees it a round trip's half later.
TEST(NetPlay, APlayersKeyMovesTheirPaddleOnTheirOwnScreenAtOnce) {
    // A slow link (150 ms each way), so that a paddle that waited for any
    // of the other side's would be seen to wait, even on a loaded machine.
    Pair pair({150, 0, 0, 0}, 3, {"--computer", "left", "--level", "easy"}, {});
    Window own = pair.joiner.window(1000);
    Window other = pair.host.window(1000);
    ASSERT_NE(own, 0u);
    // The window opens before the media are loaded and the match starts:
    // Down is tapped until the paddle answers (the match under way), and
    // the paddle then left to come to rest.
    XClient& x = pair.joiner.x_client();
    const Clock::time_point start_by = Clock::now() + std::chrono::seconds(15);
    int first = -1;
    while (Clock::now() < start_by && (first = blue_paddle_top(x, own)) < 0) {
        sleep_ms(20);
    }
    ASSERT_GE(first, 0) << "no field on the joining side's screen";
    int before = first;
    while (Clock::now() < start_by && before <= first) {
        x.tap("Down");
        sleep_ms(100);
        before = blue_paddle_top(x, own);
    }
    ASSERT_GT(before, first) << "the match did not start on the joining side";
    for (int still = blue_paddle_top(x, own); Clock::now() < start_by; before = still) {
        sleep_ms(50);
        still = blue_paddle_top(x, own);
        if (still == before) {
            break;
        }
    }
    ASSERT_GT(before, 100);
    pair.joiner.x_client().key("Up", true);
    pair.joiner.x_client().sync();
    const Clock::time_point pressed = Clock::now();
    int moved_after_ms = -1;
    while (Clock::now() - pressed < std::chrono::milliseconds(500)) {
        if (blue_paddle_top(pair.joiner.x_client(), own) < before) {
            moved_after_ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed)
                    .count());
            break;
        }
    }
    pair.joiner.x_client().key("Up", false);
    pair.joiner.x_client().sync();
    ASSERT_GE(moved_after_ms, 0) << "the paddle did not move on its own screen";
    // A tick and a frame (under 20 ms on a quiet machine, 58 seen on a
    // loaded one): well under the link's 150 ms, which play no part in it.
    EXPECT_LT(moved_after_ms, 80);
    sleep_ms(500);
    EXPECT_LT(blue_paddle_top(pair.host.x_client(), other), before);
}

enum class Ending { escape, sigterm, sigkill, window_destroyed, relay_cut };

struct EndRow {
    const char* name;
    bool host_ends; // else the joining game
    Ending how;
    const char* other_says;
};

class NetEnd : public ::testing::TestWithParam<EndRow> {};

// Either side ended, whichever way: the other says why, in a line and in
// its box, and never hangs: within 3 s when the ending side could say so,
// and once the link has been quiet for 10 s when it could not (killed,
// its window destroyed, the link cut), holding the match until then. A
// link cut for good ends both with the lost connection.
TEST_P(NetEnd, TheOtherSideSaysWhyInTime) {
    const EndRow row = GetParam();
    Pair pair({5, 2, 0.02, 0}, 5, {"--computer", "left", "--level", "hard"},
              {"--computer", "right", "--level", "hard"});
    sleep_ms(1500);
    Machine& ending = row.host_ends ? pair.host : pair.joiner;
    Machine& other = row.host_ends ? pair.joiner : pair.host;
    ASSERT_EQ(other.box(0), "");
    const Window ending_window = ending.window(1000);
    ASSERT_NE(ending_window, 0u);
    const Clock::time_point at = Clock::now();
    switch (row.how) {
    case Ending::escape:
        ending.x_client().tap("Escape");
        break;
    case Ending::sigterm:
        kill(ending.game->pid, SIGTERM);
        break;
    case Ending::sigkill:
        kill(ending.game->pid, SIGKILL);
        break;
    case Ending::window_destroyed:
        XKillClient(ending.x_client().dpy, ending_window);
        ending.x_client().sync();
        break;
    case Ending::relay_cut:
        pair.relay->cut = true;
        break;
    }
    const bool told = row.other_says == std::string(LEFT_TEXT);
    const std::string said = other.box(told ? 3000 : 13000);
    const double seconds = std::chrono::duration<double>(Clock::now() - at).count();
    EXPECT_EQ(said, row.other_says) << other.stderr_text();
    if (told) {
        EXPECT_LT(seconds, 3.0) << seconds;
    } else {
        EXPECT_GT(seconds, 9.5) << "a quiet link is held for 10 s, not ended sooner";
        EXPECT_LT(seconds, 11.5) << seconds;
    }
    EXPECT_NE(other.stderr_text().find(row.other_says), std::string::npos) << other.stderr_text();
    if (row.how == Ending::relay_cut) {
        EXPECT_EQ(ending.box(2000), LOST_TEXT) << ending.stderr_text();
        sleep_ms(3000); // the cut past 15 s: nothing comes back to life
        pair.relay->cut = false;
        sleep_ms(1000);
        EXPECT_EQ(box_texts(pair.host.boxes).size(), 1u);
        EXPECT_EQ(box_texts(pair.joiner.boxes).size(), 1u);
    } else if (row.how == Ending::escape || row.how == Ending::sigterm) {
        const int status = ending.game->wait_exit(3000);
        EXPECT_EQ(status, row.how == Ending::escape ? 0 : -2) << ending.stderr_text();
        EXPECT_EQ(ending.box(0), "") << "the side that left is told nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NetEnd,
    ::testing::Values(EndRow{"joiner_escape", false, Ending::escape, LEFT_TEXT},
                      EndRow{"host_sigterm", true, Ending::sigterm, LEFT_TEXT},
                      EndRow{"joiner_sigkill", false, Ending::sigkill, LOST_TEXT},
                      EndRow{"host_window_destroyed", true, Ending::window_destroyed, LOST_TEXT},
                      EndRow{"relay_cut", true, Ending::relay_cut, LOST_TEXT}),
    [](const ::testing::TestParamInfo<EndRow>& r) { return r.param.name; });

// A game that cannot play: a third one while a match runs, one whose
// pictures make other rules, one that finds nobody. Each says why in one
// line and ends with status 4 before any window opens; the host of the
// other rules says what differs as well, and a running match goes on.
TEST(NetRefusal, AGameThatCannotPlaySaysWhyInOneLine) {
    Pair pair({0, 0, 0, 0}, 1, {"--computer", "left", "--level", "hard"},
              {"--computer", "right", "--level", "hard"});
    Machine third;
    third.start({"--join", "127.0.0.1", "--port", std::to_string(pair.host_port)});
    EXPECT_EQ(third.game->wait_exit(10000), 4);
    EXPECT_NE(third.stderr_text().find(
                  "Ta gra ma już drugiego gracza: mecz można oglądać, paddleball --watch"),
              std::string::npos)
        << third.stderr_text();
    EXPECT_EQ(third.x_client().windows_named(GAME_TITLE).size(), 0u);
    EXPECT_EQ(pair.host.box(500), "") << "the match goes on";
    EXPECT_EQ(pair.joiner.box(0), "");

    Machine host, other_rules(80);
    const int port = free_port();
    host.start({"--host", "--port", std::to_string(port)});
    ASSERT_NE(host.window(10000), 0u);
    other_rules.start({"--join", "127.0.0.1", "--port", std::to_string(port)});
    EXPECT_EQ(other_rules.game->wait_exit(10000), 4);
    const std::string line = other_rules.stderr_text();
    EXPECT_NE(line.find("20x80"), std::string::npos) << line;
    EXPECT_NE(line.find("20x16"), std::string::npos) << line;
    EXPECT_EQ(other_rules.x_client().windows_named(GAME_TITLE).size(), 0u);
    const std::string box = host.box(3000);
    EXPECT_NE(box.find("20x80"), std::string::npos) << box;

    // The host waits as long as it is left to, and leaves with Escape; a
    // second host cannot have its port.
    Machine waiting, same_port;
    const int waiting_port = free_port();
    waiting.start({"--host", "--port", std::to_string(waiting_port)});
    ASSERT_NE(waiting.window(10000), 0u);
    same_port.start({"--host", "--port", std::to_string(waiting_port)});
    EXPECT_EQ(same_port.game->wait_exit(5000), 4);
    EXPECT_NE(same_port.stderr_text().find("nie mogę czekać na porcie"), std::string::npos)
        << same_port.stderr_text();
    sleep_ms(1000);
    EXPECT_TRUE(waiting.game->running());
    waiting.x_client().tap("Escape");
    EXPECT_EQ(waiting.game->wait_exit(3000), 0);

    Machine alone;
    const Clock::time_point at = Clock::now();
    alone.start({"--join", "127.0.0.1", "--port", std::to_string(free_port())});
    EXPECT_EQ(alone.game->wait_exit(12000), 4);
    EXPECT_LE(std::chrono::duration<double>(Clock::now() - at).count(), 10.5);
    EXPECT_NE(alone.stderr_text().find("nie znalazłem gry"), std::string::npos)
        << alone.stderr_text();
}

// Two games of the arcade rules play one match to the same box and the same
// recording, which names those rules, and a watcher sees it by them too; a
// game of the classic rules meeting
// one of the arcade rules is turned away, each side naming both.
TEST(NetRules, AnArcadeMatchPlaysTheSameOnBothSidesAndOtherRulesAreTurnedAway) {
    {
        Pair pair({0, 0, 0, 0}, 3,
                  {"--rules", "arcade", "--computer", "left", "--level", "easy", "--seed", "5",
                   "--record", "match.replay"},
                  {"--rules", "arcade", "--computer", "right", "--level", "easy", "--seed", "9",
                   "--record", "match.replay"});
        Machine watcher; // learns the rules from the host's stream
        watcher.start({"--watch", "127.0.0.1", "--port", std::to_string(pair.host_port), "--record",
                       "seen.replay"});
        ASSERT_NE(watcher.window(10000), 0u) << watcher.stderr_text();
        const std::string host_box = pair.host.box(240000);
        const std::string joiner_box = pair.joiner.box(10000);
        // The format that names the rules.
        expect_one_match(pair.host, pair.joiner, host_box, joiner_box, true, 4);
        EXPECT_EQ(watcher.box(30000), host_box) << watcher.stderr_text();
        const std::vector<uint8_t> seen = bytes_of(watcher.media.path + "/seen.replay");
        ASSERT_GT(seen.size(), 100u);
        EXPECT_EQ(seen[4], 4);
        EXPECT_TRUE(after_header(seen) ==
                    after_header(bytes_of(pair.host.media.path + "/match.replay")));
    }
    Machine host, arcade;
    const int port = free_port();
    host.start({"--host", "--port", std::to_string(port)});
    ASSERT_NE(host.window(10000), 0u);
    arcade.start({"--rules", "arcade", "--join", "127.0.0.1", "--port", std::to_string(port)});
    EXPECT_EQ(arcade.game->wait_exit(10000), 4);
    EXPECT_NE(
        arcade.stderr_text().find("Inne reguły gry: tu arkadowe, u drugiego gracza klasyczne."),
        std::string::npos)
        << arcade.stderr_text();
    EXPECT_EQ(arcade.x_client().windows_named(GAME_TITLE).size(), 0u);
    EXPECT_EQ(host.box(3000), "Inne reguły gry: tu klasyczne, u drugiego gracza arkadowe.");
}

// A host listens on IPv6 as well: a game joins it by "[::1]:PORT", a
// watcher by the bare address and --port, and what they play and see is
// the host's match, to the tick, until the host is ended by a signal: the
// joining game says the other left, the watcher that the match was left,
// and the three recordings agree.
TEST(NetPlay, AGameJoinsAndAWatcherWatchesOverIPv6) {
    Machine host, joiner, watcher;
    const std::string port = std::to_string(free_port());
    host.start({"--host", "--port", port, "--computer", "left", "--level", "easy", "--seed", "3",
                "--record", "match.replay"});
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    joiner.start({"--join", "[::1]:" + port, "--computer", "right", "--level", "easy", "--seed",
                  "8", "--record", "match.replay"});
    ASSERT_NE(joiner.window(15000), 0u) << joiner.stderr_text();
    watcher.start({"--watch", "::1", "--port", port, "--record", "seen.replay"});
    ASSERT_NE(watcher.window(10000), 0u) << watcher.stderr_text();
    sleep_ms(8000);
    kill(host.game->pid, SIGTERM);
    host.game->wait_exit(10000);
    EXPECT_EQ(joiner.box(10000), LEFT_TEXT) << joiner.stderr_text();
    EXPECT_EQ(watcher.box(20000), "Mecz przerwany: gracz wyszedł.") << watcher.stderr_text();
    const std::vector<uint8_t> h = after_header(bytes_of(host.media.path + "/match.replay"));
    ASSERT_GT(h.size(), 10u);
    EXPECT_TRUE(h == after_header(bytes_of(joiner.media.path + "/match.replay")));
    EXPECT_TRUE(h == after_header(bytes_of(watcher.media.path + "/seen.replay")))
        << watcher.stderr_text();
}

// A hold's end: the watcher still watching, the host's window active
// again for a few seconds of play, then the host ended by a signal; the
// watcher says the match was left, and what it recorded is the host's match.
static void the_watcher_waited_through_the_hold(Machine& host, Window host_window, Machine& watcher,
                                                int box_ms) {
    EXPECT_TRUE(watcher.game->running())
        << "still watching after the hold: " << watcher.stderr_text();
    host.x_client().focus(host_window);
    sleep_ms(4000);
    kill(host.game->pid, SIGTERM);
    host.game->wait_exit(10000);
    EXPECT_EQ(watcher.box(box_ms), "Mecz przerwany: gracz wyszedł.") << watcher.stderr_text();
    const std::vector<uint8_t> h = after_header(bytes_of(host.media.path + "/match.replay"));
    ASSERT_GT(h.size(), 10u);
    EXPECT_TRUE(h == after_header(bytes_of(watcher.media.path + "/seen.replay")))
        << watcher.stderr_text();
}

// A match held for longer than a watcher's silence rule (the host's window
// left for 30 s) keeps its direct watcher: the host tells it the match is
// held, the watcher says so on its screen and waits as the players do, and
// what it sees in the end is the host's match, to the tick.
TEST(Watch, ADirectWatcherWaitsThroughAHoldAsThePlayersDo) {
    Machine host, joiner, watcher;
    const std::string port = std::to_string(free_port());
    host.start({"--host", "--port", port, "--computer", "left", "--level", "easy", "--seed", "3",
                "--record", "match.replay"});
    const Window host_window = host.window(10000);
    ASSERT_NE(host_window, 0u) << host.stderr_text();
    joiner.start({"--join", "127.0.0.1", "--port", port, "--computer", "right", "--level", "easy",
                  "--seed", "8"});
    ASSERT_NE(joiner.window(15000), 0u) << joiner.stderr_text();
    watcher.start({"--watch", "127.0.0.1", "--port", port, "--record", "seen.replay"});
    const Window watcher_window = watcher.window(10000);
    ASSERT_NE(watcher_window, 0u) << watcher.stderr_text();
    sleep_ms(4000);
    XClient& hx = host.x_client();
    hx.focus(hx.make_other_window());
    // Past the watcher's lead of the match: it has played what came and
    // shows that the players hold it.
    sleep_ms(6000);
    const Rgb band = watcher.x_client().capture(watcher_window).at(5, 240);
    EXPECT_TRUE(band.r > 240 && band.g > 240 && band.b > 120 && band.b < 200)
        << "the watcher shows that the match is held: " << int(band.r) << "," << int(band.g) << ","
        << int(band.b);
    sleep_ms(24000);
    the_watcher_waited_through_the_hold(host, host_window, watcher, 20000);
}

// A window that is not active holds the match on both sides: the ball
// stands still on both screens, the other side says it waits, and play
// goes on when the window is active again.
TEST(NetPlay, AnInactiveWindowHoldsTheMatchOnBothSides) {
    Pair pair({10, 0, 0, 0}, 8, {"--computer", "left", "--level", "hard"},
              {"--computer", "right", "--level", "hard"});
    const Window host_window = pair.host.window(1000);
    const Window joiner_window = pair.joiner.window(1000);
    ASSERT_NE(joiner_window, 0u);
    sleep_ms(2000);
    XClient& hx = pair.host.x_client();
    XClient& jx = pair.joiner.x_client();
    const Window elsewhere = hx.make_other_window();
    hx.focus(elsewhere);
    sleep_ms(600);
    const Image held = jx.capture(joiner_window);
    const Rgb band = held.at(5, 240);
    EXPECT_TRUE(band.r > 240 && band.g > 240 && band.b > 120 && band.b < 200)
        << "the other side shows that it waits: " << int(band.r) << "," << int(band.g) << ","
        << int(band.b);
    const Spot ball = find_ball(held);
    sleep_ms(400);
    const Spot still = find_ball(jx.capture(joiner_window));
    EXPECT_EQ(ball.x, still.x);
    EXPECT_EQ(ball.y, still.y);
    hx.focus(host_window);
    bool moved = false;
    for (int i = 0; i < 20 && !moved; ++i) {
        sleep_ms(100);
        const Spot now = find_ball(jx.capture(joiner_window));
        moved = now.x != ball.x || now.y != ball.y;
    }
    EXPECT_TRUE(moved) << "play goes on";
    const Rgb after = jx.capture(joiner_window).at(5, 240);
    EXPECT_FALSE(after.r > 240 && after.g > 240 && after.b > 120 && after.b < 200);
}

// A host on one machine of a home network is listed on the other, waiting
// and then playing, as avahi-browse shows any well-behaved service; the
// other joins it by that name; once it ends, it is gone from the list.
TEST(HomeNetwork, AGameAtHomeIsListedAndJoinedByItsName) {
    HomeNet net;
    if (!net.up) {
        GTEST_SKIP() << "no home network of namespaces here: " << net.why;
    }
    Machine host, joiner;
    host.start({"--host", "--computer", "left", "--level", "hard"}, net.on('b'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string waiting = "pb-b  10.251.0.2 port 24250  (czeka na drugiego gracza)";
    std::string listed = net.list_until('a', waiting, 8000);
    EXPECT_NE(listed.find(waiting), std::string::npos) << listed;
    EXPECT_NE(listed.find("[status 0]"), std::string::npos) << listed;
    const std::string browsed = net.run('a', "avahi-browse -rpt _paddleball._udp");
    EXPECT_NE(browsed.find("=;" + net.netns('a') +
                           ";IPv4;pb-b;_paddleball._udp;local;pb-b.local;10.251.0.2;24250;"),
              std::string::npos)
        << browsed;
    EXPECT_NE(browsed.find("\"state=waiting\""), std::string::npos) << browsed;
    EXPECT_NE(browsed.find("\"protocol=1\""), std::string::npos) << browsed;

    joiner.start({"--join", "pb-b", "--computer", "right", "--level", "hard"}, net.on('a'));
    ASSERT_NE(joiner.window(15000), 0u) << joiner.stderr_text();
    const std::string playing = "pb-b  10.251.0.2 port 24250  (gra mecz)";
    listed = net.list_until('a', playing, 8000);
    EXPECT_NE(listed.find(playing), std::string::npos) << listed;

    joiner.x_client().tap("Escape");
    EXPECT_EQ(host.box(3000), LEFT_TEXT) << host.stderr_text();
    listed = net.list_until('a', "pb-b", 8000, true);
    EXPECT_EQ(listed.find("pb-b"), std::string::npos) << "withdrawn once it ended: " << listed;

    // A name nobody announces nor resolves: one line, status 4.
    Machine nobody;
    nobody.start({"--join", "pb-nobody"}, net.on('a'));
    EXPECT_EQ(nobody.game->wait_exit(8000), 4);
    EXPECT_NE(nobody.stderr_text().find("ani gry o tej nazwie w sieci domowej"), std::string::npos)
        << nobody.stderr_text();
}

// Where no Avahi daemon answers, --list-games says so in one line and a
// host still waits, saying it cannot be seen at home and how to join it.
TEST(HomeNetwork, WithoutAvahiOneLineSaysSo) {
    const std::string out = output_of("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent '" +
                                      env_or_die("E2E_GAME") + "' --list-games");
    EXPECT_EQ(out,
              "Gry w sieci domowej są niewidoczne (nie działa demon Avahi): drugi gracz wpisuje "
              "adres, paddleball --join ADRES.\n[status 4]");
}

// The servers of the test internet, as the games are told them.
static const std::vector<std::string> SERVERS = {"--broker", "172.31.0.1:1883", "--stun",
                                                 "172.31.0.1"};

static std::vector<std::string> with_servers(std::vector<std::string> options) {
    options.insert(options.end(), SERVERS.begin(), SERVERS.end());
    return options;
}

// The host's code, read off its waiting window within timeout_ms; empty
// when none showed.
static std::string code_shown(const Machine& host, int timeout_ms,
                              const std::string& mark = "line Kod meczu: ") {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        const std::string text = host.screen();
        const size_t at = text.find(mark);
        if (at != std::string::npos) {
            // To the line's end: a code on a broker past the list's first
            // carries its mark.
            const size_t from = at + mark.size();
            return text.substr(from, text.find_first_of(" \n", from) - from);
        }
        sleep_ms(50);
    } while (Clock::now() < until);
    return "";
}

static std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A stranger on the internet subscribed to everything on the broker.
struct Stranger {
    const HomeNet& net;
    MediaDir dir;
    std::string heard = dir.path + "/heard";
    std::unique_ptr<GameProcess> sub;
    explicit Stranger(const HomeNet& n) : net(n) {
        std::vector<std::string> spy = net.on('i');
        spy.insert(spy.end(),
                   {"sh", "-c", "exec mosquitto_sub -h 172.31.0.1 -t '#' -v -F '%t %x' >" + heard});
        sub = std::make_unique<GameProcess>(dir.path, std::map<std::string, std::string>{}, spy);
        sleep_ms(300);
    }
    // Every message heard so far published again on its topic, and
    // `garbage` after each; how many were. (All read first: each one
    // published again is heard again.)
    int publish_again(const std::string& garbage) {
        std::ifstream heard_file(heard);
        std::stringstream seen;
        seen << heard_file.rdbuf();
        std::string topic, hex;
        int replayed = 0;
        while (seen >> topic >> hex) {
            std::ofstream(dir.path + "/again", std::ios::binary)
                .write(reinterpret_cast<const char*>(from_hex(hex).data()),
                       static_cast<std::streamsize>(hex.size() / 2));
            net.run('i',
                    "mosquitto_pub -h 172.31.0.1 -t '" + topic + "' -f '" + dir.path + "/again'");
            net.run('i', "mosquitto_pub -h 172.31.0.1 -t '" + topic + "' -m '" + garbage + "'");
            ++replayed;
        }
        return replayed;
    }
    // `count` messages of garbage on every relay topic heard so far, as
    // fast as the broker takes them; how many topics.
    int flood(int count) {
        std::ifstream heard_file(heard);
        std::string topic, hex;
        std::set<std::string> topics;
        while (heard_file >> topic >> hex) {
            if (topic.rfind("pb/", 0) == 0) {
                topics.insert(topic);
            }
        }
        {
            std::ofstream lines(dir.path + "/flood");
            for (int i = 0; i < count; ++i) {
                lines << "PBR1 garbage " << i << "\n";
            }
        }
        for (const std::string& t : topics) {
            net.run('i',
                    "mosquitto_pub -h 172.31.0.1 -t '" + t + "' -l < '" + dir.path + "/flood'");
        }
        return static_cast<int>(topics.size());
    }
    // Stops listening; all it heard, a topic and the payload in hex a line.
    std::string all_heard() {
        kill(sub->pid, SIGTERM);
        sub->wait_exit(2000);
        std::ifstream f(heard);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// Two homes, each behind a router that masquerades as Linux does and lets
// nothing in that nobody inside asked for: the code the host shows (and
// puts on the clipboard) brings the joining game to it, and a whole
// computer match plays, the same on both sides, through garbage and
// replayed messages on the match's topic and a 5 s cut between the homes.
// A stranger subscribed to everything on the broker sees neither the code
// nor an address; a third game with the code is told it is taken; and
// nothing is left on the broker at the end.
TEST(OnlineMatch, TwoHomesBehindRoutersPlayAWholeMatchByTheCode) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Stranger stranger(net);

    Machine host, joiner, third;
    host.start(with_servers({"--host", "--online", "--computer", "left", "--level", "easy",
                             "--seed", "5", "--record", "match.replay"}),
               net.on('a'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string code = code_shown(host, 10000);
    ASSERT_EQ(code.size(), 12u) << host.screen() << host.stderr_text();
    EXPECT_EQ(code[4], '-');
    EXPECT_EQ(code[9], '-');
    EXPECT_EQ(output_of("DISPLAY=" + host.x.display + " xclip -o -selection clipboard"),
              code + "[status 0]");
    joiner.start(with_servers({"--join-code", code, "--computer", "right", "--level", "easy",
                               "--seed", "9", "--record", "match.replay"}),
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();

    // The code is taken: a third game is told so, and the match goes on.
    third.start(with_servers({"--join-code", code}), net.on('b'));
    EXPECT_EQ(third.game->wait_exit(15000), 4);
    EXPECT_NE(third.stderr_text().find("Ten kod ma już swój mecz"), std::string::npos)
        << third.stderr_text();

    // Garbage, and every message the stranger saw so far published again.
    EXPECT_GE(stranger.publish_again("PBO1 garbage"), 2)
        << "the stranger heard the match's messages";

    sleep_ms(2000);
    net.cut(true);
    sleep_ms(5000);
    net.cut(false);

    const std::string host_box = host.box(240000);
    const std::string joiner_box = joiner.box(10000);
    expect_one_match(host, joiner, host_box, joiner_box, true);
    for (const Machine* m : {&host, &joiner}) {
        EXPECT_GE(figure(*m, "quiet_holds"), 1) << "the cut held the match";
        EXPECT_EQ(figure(*m, "path_direct"), 0) << "routers that punch: directly from the start";
    }

    // What the stranger saw: sealed bytes, no code, no address.
    const std::string all = stranger.all_heard();
    std::string plain_code = code;
    plain_code.erase(std::remove(plain_code.begin(), plain_code.end(), '-'), plain_code.end());
    for (const std::string& secret :
         {code, plain_code, std::string("10.1.0.2"), std::string("10.2.0.2"),
          std::string("172.31.1.2"), std::string("172.31.2.2"), std::string("0a010002"),
          std::string("0a020002"), std::string("ac1f0102"), std::string("ac1f0202")}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in:\n" << all;
    }
    // Nothing retained outlives the match.
    EXPECT_EQ(retained_on_broker(net), "");
}

// The STUN servers are asked in turn: with the first one silent the next
// is asked too 0.3 s later, so the host shows its code less than a second
// later than with the first answering (measured from the start, in the
// same run), and the next one's answer opens the direct path between
// routers that punch: the match does not go through the broker.
TEST(OnlineMatch, ASilentFirstStunServerCostsTheMeetingLessThanASecond) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    const std::string silent_first = "172.31.0.1:3999,172.31.0.1";
    auto host_options = [](const std::string& stun) {
        return std::vector<std::string>{"--host",  "--online", "--broker",   "172.31.0.1:1883",
                                        "--stun",  stun,       "--computer", "left",
                                        "--level", "easy",     "--seed",     "5"};
    };
    // Seconds from the host's start to its code on the screen.
    auto time_to_code = [&](Machine& host, const std::string& stun, std::string& code) {
        const Clock::time_point started = Clock::now();
        host.start(host_options(stun), net.on('a'));
        code = code_shown(host, 15000);
        return std::chrono::duration<double>(Clock::now() - started).count();
    };
    double answering_s = 0;
    {
        Machine first;
        std::string code;
        answering_s = time_to_code(first, "172.31.0.1", code);
        ASSERT_EQ(code.size(), 12u) << first.stderr_text();
    }
    Machine host, joiner;
    std::string code;
    const double silent_s = time_to_code(host, silent_first, code);
    ASSERT_EQ(code.size(), 12u) << host.stderr_text();
    std::printf("the host's start to its code: %.2f s with the first STUN server answering, "
                "%.2f s with it silent\n",
                answering_s, silent_s);
    EXPECT_LT(silent_s, answering_s + 1.0) << "the first server answering: " << answering_s << " s";
    joiner.start({"--join-code", code, "--broker", "172.31.0.1:1883", "--stun", silent_first,
                  "--computer", "right", "--level", "easy", "--seed", "9"},
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();
    sleep_ms(5000); // past the 3 s in which a direct path must open
    EXPECT_EQ(joiner.stderr_text().find("mecz idzie przez pośrednika MQTT"), std::string::npos)
        << "the next server's answer opens the direct path: " << joiner.stderr_text();
}

// An online match watched by twenty through the broker, each coming at a
// moment of its own in the first 20 s (on either home's machine): the host
// shows a code for watchers beside the match's, every watcher ends in the
// host's winner's box, the recordings of those with --record equal the
// players', and the match's messages published again, or garbage, on its
// topics change nothing. Nothing is left on the broker at the end.
TEST(Watch, TwentyWatchAnOnlineMatchThroughTheBroker) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Stranger stranger(net);
    Machine host, joiner;
    host.start(with_servers({"--host", "--online", "--computer", "left", "--level", "easy",
                             "--seed", "4", "--record", "match.replay"}),
               net.on('a'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string code = code_shown(host, 10000);
    const std::string watch_code = code_shown(host, 10000, "line Kod dla widzów: ");
    ASSERT_EQ(code.size(), 12u) << host.screen() << host.stderr_text();
    ASSERT_EQ(watch_code.size(), 12u) << host.screen();
    EXPECT_NE(watch_code, code);
    joiner.start(with_servers({"--join-code", code, "--computer", "right", "--level", "easy",
                               "--seed", "6"}),
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();

    std::mt19937 random(20);
    std::vector<int> at_ms;
    for (int i = 0; i < 20; ++i) {
        at_ms.push_back(static_cast<int>(random() % 20000));
    }
    std::sort(at_ms.begin(), at_ms.end());
    std::vector<std::unique_ptr<Machine>> watchers;
    const Clock::time_point started = Clock::now();
    for (size_t i = 0; i < at_ms.size(); ++i) {
        sleep_ms(std::max(
            0, at_ms[i] - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::now() - started)
                                               .count())));
        if (i == 10) {
            EXPECT_GE(stranger.publish_again("PBW1 garbage"), 2);
        }
        std::vector<std::string> in_front = net.on(i % 2 ? 'a' : 'b');
        in_front.insert(in_front.end(), {"nice", "-n", "5"});
        std::vector<std::string> options = {"--watch-code", watch_code, "--broker",
                                            "172.31.0.1:1883"};
        if (i == 0 || i == at_ms.size() - 1) {
            options.insert(options.end(), {"--record", "seen.replay"});
        }
        watchers.push_back(std::make_unique<Machine>());
        watchers.back()->start(options, in_front);
    }

    const std::string host_box = host.box(240000);
    expect_one_match(host, joiner, host_box, joiner.box(10000), false);
    const std::vector<uint8_t> h = after_header(bytes_of(host.media.path + "/match.replay"));
    for (size_t i = 0; i < watchers.size(); ++i) {
        Machine& w = *watchers[i];
        EXPECT_EQ(w.box(30000), host_box) << "watcher " << i << " from " << at_ms[i] << " ms\n"
                                          << w.stderr_text();
        if (i == 0 || i == watchers.size() - 1) {
            EXPECT_TRUE(h == after_header(bytes_of(w.media.path + "/seen.replay")))
                << "watcher " << i;
        }
    }
    EXPECT_EQ(retained_on_broker(net), "");
    EXPECT_EQ(stranger.all_heard().find(watch_code), std::string::npos);
}

// A watcher by a code through a hold of 30 s: the broadcast's stream is
// published again while the match is held, within the watcher's own
// silence rule, so it waits as the players do, and sees the host's match.
TEST(Watch, AWatcherByACodeWaitsThroughAHoldAsThePlayersDo) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine host, joiner, watcher;
    host.start(with_servers({"--host", "--online", "--computer", "left", "--level", "easy",
                             "--seed", "4", "--record", "match.replay"}),
               net.on('a'));
    const Window host_window = host.window(10000);
    ASSERT_NE(host_window, 0u) << host.stderr_text();
    const std::string code = code_shown(host, 10000);
    const std::string watch_code = code_shown(host, 10000, "line Kod dla widzów: ");
    ASSERT_EQ(watch_code.size(), 12u) << host.screen();
    joiner.start(with_servers({"--join-code", code, "--computer", "right", "--level", "easy",
                               "--seed", "6"}),
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();
    watcher.start(
        {"--watch-code", watch_code, "--broker", "172.31.0.1:1883", "--record", "seen.replay"},
        net.on('b'));
    ASSERT_NE(watcher.window(10000), 0u) << watcher.stderr_text();
    sleep_ms(4000);
    XClient& hx = host.x_client();
    hx.focus(hx.make_other_window());
    sleep_ms(30000);
    the_watcher_waited_through_the_hold(host, host_window, watcher, 30000);
}

// The first default broker's address dropping everything, as when its
// machine is gone: the host meets on the second after its short try, its
// code and its watchers' code say so, and the joining game and a watcher
// go straight there. A whole match, the same on all three.
TEST(OnlineMatch, TheFirstBrokerGoneTheSecondCarriesTheMatchAndItsWatcher) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    net.control("first-broker", "dead");
    Machine host, joiner, watcher;
    const Clock::time_point started = Clock::now();
    host.start({"--host", "--online", "--computer", "left", "--level", "easy", "--seed", "2",
                "--record", "match.replay"},
               net.on('a'));
    const std::string code = code_shown(host, 15000);
    const double to_code_s = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_EQ(code.size(), 14u) << host.screen() << host.stderr_text();
    EXPECT_EQ(code.substr(12), "-2") << code;
    // The short try on the first, then the second at once (and the
    // window's start, the keys, STUN).
    EXPECT_LT(to_code_s, 8.0);
    EXPECT_NE(host.screen().find("line Pośrednik MQTT: broker.hivemq.com:8883"), std::string::npos)
        << host.screen();
    const std::string watch_code = code_shown(host, 10000, "line Kod dla widzów: ");
    ASSERT_EQ(watch_code.size(), 14u) << host.screen();
    EXPECT_EQ(watch_code.substr(12), "-2");
    const Clock::time_point entered = Clock::now();
    joiner.start({"--join-code", code, "--computer", "right", "--level", "easy", "--seed", "3"},
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();
    const double to_window_s = std::chrono::duration<double>(Clock::now() - entered).count();
    EXPECT_LT(to_window_s, 8.0) << "the joining game goes straight to the code's broker";
    watcher.start({"--watch-code", watch_code, "--record", "seen.replay"}, net.on('b'));
    const std::string host_box = host.box(240000);
    expect_one_match(host, joiner, host_box, joiner.box(10000), false);
    EXPECT_EQ(watcher.box(30000), host_box) << watcher.stderr_text();
    EXPECT_TRUE(after_header(bytes_of(host.media.path + "/match.replay")) ==
                after_header(bytes_of(watcher.media.path + "/seen.replay")));
    std::printf("first broker gone: host's start to its code %.2f s, code entered to the "
                "joining window %.2f s\n",
                to_code_s, to_window_s);
}

struct StrictRow {
    const char* name;
    const char* routers; // home a's (the host's), home b's
};

class OnlineStrict : public ::testing::TestWithParam<StrictRow> {};

// Routers that give each destination another port, on both sides or on
// either one, and a match that must not go through the broker: no direct
// path opens, and both sides say so in one plain line with what would
// help, within the 15 s of trying, and end with the network game's
// status; nothing hangs.
TEST_P(OnlineStrict, NoDirectPathIsSaidPlainlyOnBothSides) {
    HomeNet net("internet-net.sh", GetParam().routers);
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine host, joiner;
    host.start(with_servers({"--host", "--online", "--computer", "left", "--relay", "never"}),
               net.on('a'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string code = code_shown(host, 10000);
    ASSERT_EQ(code.size(), 12u) << host.screen();
    const Clock::time_point at = Clock::now();
    joiner.start(with_servers({"--join-code", code, "--computer", "right", "--relay", "never"}),
                 net.on('b'));
    const int status = joiner.game->wait_exit(25000);
    const double seconds = std::chrono::duration<double>(Clock::now() - at).count();
    EXPECT_EQ(status, 4) << joiner.stderr_text();
    const std::string line = "Nie udało się otworzyć bezpośredniej drogi do drugiego gracza";
    EXPECT_NE(joiner.stderr_text().find(line), std::string::npos) << joiner.stderr_text();
    EXPECT_NE(joiner.stderr_text().find("--host / --join ADRES"), std::string::npos);
    EXPECT_LT(seconds, 18.0) << "15 s of trying, and the start";
    EXPECT_EQ(host.box(5000).find(line), 0u) << host.stderr_text();
    EXPECT_NE(host.stderr_text().find(line), std::string::npos) << host.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Routers, OnlineStrict,
                         ::testing::Values(StrictRow{"both_random", "random random"},
                                           StrictRow{"joiner_random", "plain random"},
                                           StrictRow{"host_random", "random plain"}),
                         [](const ::testing::TestParamInfo<StrictRow>& r) { return r.param.name; });

// What cannot start says why in one line and ends with status 4, before
// any window: a code nobody hosts (within 10 s), a broker or a STUN server
// that cannot be reached, and what is not a code at all.
TEST(OnlineMatch, WhatCannotStartSaysWhyInOneLine) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    struct Case {
        std::vector<std::string> options;
        const char* says;
        double within_s;
        int status = 4;
    };
    const std::vector<Case> cases = {
        {with_servers({"--join-code", "2222-2222-22"}),
         "Nikt nie czeka z tym kodem (2222-2222-22).", 12.5},
        {{"--join-code", "k7qm 2xrp h4", "--broker", "172.31.0.1:1884", "--stun", "172.31.0.1"},
         "nie mogę połączyć się z pośrednikiem MQTT 172.31.0.1:1884",
         6.5},
        {{"--join-code", "K7QM-2XRP-H4", "--broker", "172.31.0.1", "--stun", "172.31.0.1:3479",
          "--relay", "never"},
         "serwer STUN 172.31.0.1:3479 nie odpowiedział",
         4.5},
        // Without an answer from STUN a match may still go through the
        // broker: only that nobody hosts the code ends it.
        {{"--join-code", "K7QM-2XRP-H4", "--broker", "172.31.0.1", "--stun", "172.31.0.1:3479"},
         "Nikt nie czeka z tym kodem (K7QM-2XRP-H4).",
         15.5},
        // The broker's certificate, checked against the home's own
        // authorities: another name's, an expired one, a stranger's.
        {{"--join-code", "K7QM-2XRP-H4", "--broker", "wrong-name.test:8883"},
         "certyfikat pośrednika MQTT wrong-name.test:8883 nie przeszedł sprawdzenia",
         6.5},
        {{"--join-code", "K7QM-2XRP-H4", "--broker", "expired.test:8883"},
         "certyfikat pośrednika MQTT expired.test:8883 nie przeszedł sprawdzenia",
         6.5},
        {{"--host", "--online", "--broker", "untrusted.test:8883"},
         "certyfikat pośrednika MQTT untrusted.test:8883 nie przeszedł sprawdzenia",
         6.5},
        {{"--join-code", "K7QM-2XRP-H0"}, "to nie jest kod meczu: K7QM-2XRP-H0", 1.0},
        {{"--host", "--online", "--broker", "172.31.0.1:1884", "--stun", "172.31.0.1"},
         "nie mogę połączyć się z pośrednikiem MQTT 172.31.0.1:1884",
         6.5},
        {{"--watch-code", "K7QM-2XRP-H4", "--broker", "172.31.0.1:1884"},
         "nie mogę połączyć się z pośrednikiem MQTT 172.31.0.1:1884",
         6.5},
        // Brokers in a list: each one tried named with why it failed, a
        // certificate's failure as such.
        {{"--host", "--online", "--broker", "172.31.0.1:1884,wrong-name.test:8883"},
         "nie mogę połączyć się z żadnym pośrednikiem MQTT: 172.31.0.1:1884 (odmówił "
         "połączenia), wrong-name.test:8883 (certyfikat nie przeszedł sprawdzenia)",
         6.5},
        {{"--host", "--online", "--broker", "172.31.0.6:1883,172.31.0.1:1884", "--stun",
          "172.31.0.1"},
         "nie mogę połączyć się z żadnym pośrednikiem MQTT: 172.31.0.6:1883 (nie odpowiedział w "
         "2.5 s), 172.31.0.1:1884 (odmówił połączenia)",
         4.5},
        // A code names its broker: the joining game asks that one alone,
        // and says which it is.
        {{"--join-code", "K7QM-2XRP-H4-2", "--broker", "172.31.0.1:1883,172.31.0.1:1884", "--stun",
          "172.31.0.1"},
         "nie mogę połączyć się z pośrednikiem MQTT 172.31.0.1:1884, na którym jest ten kod "
         "(odmówił połączenia)",
         2.0},
        // A broker the list has not: a mistake of the command line.
        {{"--join-code", "K7QM-2XRP-H4-3"},
         "ten kod jest na pośredniku MQTT, którego ta gra nie zna",
         1.0,
         2},
        {{"--watch-code", "K7QM-2XRP-H4-2", "--broker", "172.31.0.1:1883"},
         "ten kod jest na pośredniku MQTT, którego ta gra nie zna",
         1.0,
         2},
    };
    for (const Case& c : cases) {
        Machine m;
        const Clock::time_point at = Clock::now();
        m.start(c.options, net.on('b'));
        EXPECT_EQ(m.game->wait_exit(20000), c.status) << c.says;
        const double seconds = std::chrono::duration<double>(Clock::now() - at).count();
        EXPECT_NE(m.stderr_text().find(c.says), std::string::npos) << m.stderr_text();
        EXPECT_LT(seconds, c.within_s) << c.says;
        EXPECT_EQ(m.x_client().windows_named(GAME_TITLE).size(), 0u);
    }
}

// A computer match through the lossy relay with four watchers fed directly
// by the host: one there from the start, one that comes 20 s in, one
// stopped for 20 s and then continued (dropped, and told so), one killed.
// The players' match goes on as if nobody watched; every watcher still
// there ends in the same winner's box, and what they recorded is what the
// players recorded; the players see how many watch.
TEST(Watch, FourWatchersAndThePlayersMatchGoesOnAsIfNobodyWatched) {
    Pair pair(
        {10, 3, 0.02, 0.01}, 31,
        {"--computer", "left", "--level", "easy", "--seed", "3", "--record", "match.replay"},
        {"--computer", "right", "--level", "easy", "--seed", "8", "--record", "match.replay"});
    const std::string at_host = std::to_string(pair.host_port);
    Machine from_start, late, stopped, killed;
    const std::vector<std::string> watch = {"--watch", "127.0.0.1", "--port", at_host};
    std::vector<std::string> recording = watch;
    recording.insert(recording.end(), {"--record", "seen.replay"});
    from_start.start(recording);
    stopped.start(watch);
    killed.start(watch);
    ASSERT_NE(from_start.window(10000), 0u) << from_start.stderr_text();
    ASSERT_NE(stopped.window(10000), 0u);
    ASSERT_NE(killed.window(10000), 0u);
    sleep_ms(5000);
    kill(stopped.game->pid, SIGSTOP);
    sleep_ms(5000);
    kill(killed.game->pid, SIGKILL);
    // The players see how many watch, in the bar above the field.
    const Image host_picture = pair.host.x_client().capture(pair.host.window(1000));
    EXPECT_TRUE(text_in_corner(host_picture)) << "the count of watchers is shown";
    sleep_ms(10000);
    late.start(recording);
    ASSERT_NE(late.window(10000), 0u) << late.stderr_text();
    sleep_ms(5000);
    kill(stopped.game->pid, SIGCONT);

    const std::string host_box = pair.host.box(240000);
    expect_one_match(pair.host, pair.joiner, host_box, pair.joiner.box(10000), true);
    const std::vector<uint8_t> h = after_header(bytes_of(pair.host.media.path + "/match.replay"));
    for (Machine* w : {&from_start, &late}) {
        EXPECT_EQ(w->box(30000), host_box) << w->stderr_text();
        EXPECT_TRUE(h == after_header(bytes_of(w->media.path + "/seen.replay")))
            << w->stderr_text();
    }
    const std::string dropped = stopped.box(15000);
    EXPECT_TRUE(dropped.find("nie nadążała") != std::string::npos ||
                dropped.find("zerwane") != std::string::npos ||
                dropped.find("urwał") != std::string::npos)
        << dropped << stopped.stderr_text();
}

// A watcher of an arcade match hears each hit as the host hears it: the
// same pitch and the same side, hit for hit, though the rules run silently
// on its side and it plays the stream a few seconds behind. Each machine
// has a sound server of its own, so each recording holds one game's cues.
TEST(Watch, AWatcherHearsEachArcadeHitAsTheHostDoes) {
    Pair pair({0, 0, 0, 0}, 21,
              {"--rules", "arcade", "--computer", "left", "--level", "master", "--seed", "21"},
              {"--rules", "arcade", "--computer", "right", "--level", "master", "--seed", "22"});
    Machine watcher;
    watcher.start({"--watch", "127.0.0.1", "--port", std::to_string(pair.host_port)});
    ASSERT_NE(watcher.window(10000), 0u) << watcher.stderr_text();
    SoundRecorder at_host(pair.host.sound.address, 2);
    SoundRecorder seen(watcher.sound.address, 2);
    sleep_ms(12000);
    const std::vector<HeardHit> host_hits = hits_heard(at_host.stop(), 0.05);
    // The watcher hears the host's last hit some seconds later.
    sleep_ms(7000);
    const std::vector<HeardHit> watcher_hits = hits_heard(seen.stop(), 0.05);
    ASSERT_GE(host_hits.size(), 10u) << pair.host.stderr_text();
    const int same =
        hits_in_common(host_hits, watcher_hits, 0, static_cast<int>(watcher_hits.size()));
    EXPECT_GE(same, static_cast<int>(host_hits.size()) - 3)
        << "of " << host_hits.size() << " hits, the watcher heard " << watcher_hits.size();
    double highest = 0;
    for (const HeardHit& h : host_hits) {
        highest = std::max(highest, h.hz);
    }
    EXPECT_GE(highest, 1120) << "the rally rose in pitch while it was heard";
}

// A host of the test's own that feeds one watcher these messages, each a
// flag (1: a whole piece), an offset and its bytes, as the game's host does.
struct FakeHost {
    int port = free_port();
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit FakeHost(std::vector<std::vector<uint8_t>> messages) {
        thread = std::thread([this, messages] {
            enet_initialize();
            ENetAddress a{};
            a.host = ENET_HOST_ANY;
            a.port = static_cast<enet_uint16>(port);
            ENetHost* host = enet_host_create(&a, 4, 2, 0, 0);
            if (!host) {
                return;
            }
            host->checksum = enet_crc32;
            const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
            ENetEvent event;
            while (!stop && Clock::now() < until) {
                if (enet_host_service(host, &event, 10) > 0 &&
                    event.type == ENET_EVENT_TYPE_CONNECT) {
                    for (const std::vector<uint8_t>& m : messages) {
                        enet_peer_send(
                            event.peer, 0,
                            enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
                    }
                    enet_host_flush(host);
                }
            }
            enet_host_destroy(host);
        });
    }
    ~FakeHost() {
        stop = true;
        thread.join();
    }
};

static std::vector<uint8_t> piece(const std::vector<uint8_t>& bytes, uint32_t offset, bool whole) {
    // Made whole at once: GCC 12 warns of a bound it misreads in an insert
    // after a list's bytes.
    const size_t head = 5; // the flag, then the offset
    std::vector<uint8_t> m(head + bytes.size());
    m[0] = static_cast<uint8_t>(whole ? 1 : 0);
    for (int b = 0; b < 4; ++b) {
        m[1 + b] = static_cast<uint8_t>(offset >> (8 * b));
    }
    std::copy(bytes.begin(), bytes.end(), m.begin() + head);
    return m;
}

// A watcher fed a stream that is not the match ends with one line, never
// a crash or a hang: a segment whose state was changed (its checksum put
// right, so only the rules can tell), pieces out of order, bytes that are
// not a recording at all.
TEST(Watch, AStreamThatStopsAgreeingEndsTheWatchingWithALine) {
    // A recording of one whole segment and a little more: a demo left after 6 s.
    Machine demo;
    demo.start({"--computer", "both", "--level", "easy", "--record", "demo.replay"});
    ASSERT_NE(demo.window(10000), 0u);
    sleep_ms(6500);
    kill(demo.game->pid, SIGTERM);
    demo.game->wait_exit(5000);
    const std::vector<uint8_t> good = bytes_of(demo.media.path + "/demo.replay");
    const size_t header = good.size() - after_header(good).size();
    ASSERT_GT(good.size(), header + 10);
    // The first block: its type, its length (a varint), the payload ending
    // in the state's hash, and the CRC-32 of all that.
    size_t at = header + 1;
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = good[at++];
        length |= static_cast<uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            break;
        }
    }
    ASSERT_EQ(good[header], 1) << "a whole segment first";
    std::vector<uint8_t> changed = good;
    changed[at + length - 1] ^= 0x5a; // the hash of the state after tick 500
    const uint32_t crc = crc32_of(changed.data() + header, at + length - header);
    for (int b = 0; b < 4; ++b) {
        changed[at + length + b] = static_cast<uint8_t>(crc >> (8 * b));
    }
    struct Row {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        const char* says;
    };
    const std::vector<uint8_t> head(good.begin(), good.begin() + static_cast<long>(header));
    const Row rows[] = {
        {"a changed segment", {piece(changed, 0, true)}, "nie zgadza się z zasadami od ticku 500"},
        {"out of order", {piece(head, 0, true), piece(good, 7, true)}, "przyszła pomieszana"},
        {"not a recording", {piece(std::vector<uint8_t>(300, 'x'), 0, true)}, "jest uszkodzona"},
    };
    for (const Row& r : rows) {
        FakeHost host(r.messages);
        Machine watcher;
        watcher.start({"--watch", "127.0.0.1", "--port", std::to_string(host.port)});
        const std::string said = watcher.box(20000);
        EXPECT_NE(said.find(r.says), std::string::npos)
            << r.what << ": " << said << watcher.stderr_text();
    }
}

// The routers' ways, and what becomes of them in the match.
struct RelayRow {
    const char* name;
    const char* routers;       // home a's (the host's), home b's
    const char* friendly = ""; // made plain 15 s into the match: a router's home, or none
    bool cut_direct = false;   // once direct, the homes' path cut for 6 s: back to the broker
    bool cut_broker = false;   // the joiner's way to the broker cut for 9 s while relayed, and
                               // the broker restarted
    bool udp_blocked = false;  // the joiner's router lets no UDP out at all
};

class OnlineRelay : public ::testing::TestWithParam<RelayRow> {};

// Where no direct path opens (routers that give each destination another
// port, a network that lets no UDP out), the broker carries the match: it
// starts, and plays to the same end on both sides, tick for tick (both
// recordings equal after their headers), through a stranger who publishes
// every message again and garbage on the same topics. A router made
// friendly moves the match onto the direct path, a direct path cut sends
// it back to the broker, and a cut of a side's way to the broker of up to
// 9 s, or the broker restarted, holds it and costs nothing. Nothing
// relayed stays on the broker.
TEST_P(OnlineRelay, TheMatchStartsAndPlaysToTheSameEndOnBothSides) {
    const RelayRow& row = GetParam();
    HomeNet net("internet-net.sh", row.routers);
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    if (row.udp_blocked) {
        net.control("udp", "b on");
    }
    Stranger stranger(net);
    Machine host, joiner;
    host.start(with_servers({"--host", "--online", "--computer", "left", "--level", "easy",
                             "--seed", "7", "--record", "match.replay"}),
               net.on('a'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string code = code_shown(host, 10000);
    ASSERT_EQ(code.size(), 12u) << host.screen() << host.stderr_text();
    const Clock::time_point entered = Clock::now();
    joiner.start(with_servers({"--join-code", code, "--computer", "right", "--level", "easy",
                               "--seed", "8", "--record", "match.replay"}),
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();
    const double started_s = std::chrono::duration<double>(Clock::now() - entered).count();
    EXPECT_LT(started_s, 10.0) << "the match starts through the broker";
    EXPECT_NE(joiner.stderr_text().find("mecz idzie przez pośrednika MQTT"), std::string::npos)
        << joiner.stderr_text();

    sleep_ms(3000);
    EXPECT_GE(stranger.publish_again("PBR1 garbage"), 2) << "the stranger heard the relay";
    EXPECT_EQ(stranger.flood(5000), 2) << "both ways of the relay, flooded";
    if (row.cut_broker) {
        const Window host_window = host.window(1000), joiner_window = joiner.window(1000);
        // Seconds until both sides hear each other again (neither shows
        // the quiet link's band), at most `most`; negative if they do not.
        auto back_within = [&](double most) {
            const Clock::time_point from = Clock::now();
            for (;;) {
                const double s = std::chrono::duration<double>(Clock::now() - from).count();
                const Image h = host.x_client().capture(host_window);
                const Image j = joiner.x_client().capture(joiner_window);
                if (h.w == 0 || j.w == 0) {
                    return -1.0; // a window gone: the match ended
                }
                if (!quiet_band(h) && !quiet_band(j)) {
                    return s;
                }
                if (s > most) {
                    return -1.0;
                }
                sleep_ms(100);
            }
        };
        net.control("broker", "b on");
        sleep_ms(9000);
        net.control("broker", "b off");
        // A fresh connection tried every quarter second while the broker
        // is silent finds the way as it opens, inside the 10 s hold,
        // rather than when TCP's doubling resends come through.
        const double after_cut_s = back_within(3.0);
        EXPECT_GE(after_cut_s, 0.0) << "the relay carries the match again after the cut";
        std::printf("a 9 s cut of the joiner's way to the broker: both hear each other %.2f s "
                    "after it ends\n",
                    after_cut_s);
        sleep_ms(1000);
        // Thrown out by the broker: the joiner connects again and
        // subscribes again (a clean session keeps nothing), within the
        // match's 10 s.
        net.control("broker", "b reset");
        sleep_ms(1500);
        net.control("broker", "b off");
        EXPECT_GE(back_within(8.0), 0.0) << "the relay carries the match again once connected";
        sleep_ms(1000);
        // The broker restarted, down 3 s: both sides' connections gone at
        // once, and both connect again as it comes back.
        net.control("restart-broker", "3");
        const double after_restart_s = back_within(4.0);
        EXPECT_GE(after_restart_s, 0.0) << "the relay carries the match again after a restart";
        std::printf("the broker restarted, down 3 s: both hear each other %.2f s after it is "
                    "back\n",
                    after_restart_s);
    }
    if (*row.friendly) {
        sleep_ms(12000);
        net.control("nat", std::string(row.friendly) + " plain");
        const Clock::time_point made = Clock::now();
        bool moved = false;
        while (!moved && Clock::now() - made < std::chrono::seconds(10)) {
            sleep_ms(100);
            moved = joiner.stderr_text().find("droga bezpośrednia do drugiego gracza otwarta") !=
                        std::string::npos &&
                    host.stderr_text().find("droga bezpośrednia do drugiego gracza otwarta") !=
                        std::string::npos;
        }
        EXPECT_TRUE(moved) << "moved to the direct path within 10 s\n"
                           << host.stderr_text() << joiner.stderr_text();
        if (row.cut_direct && moved) {
            sleep_ms(3000);
            net.cut(true);
            sleep_ms(6000);
            net.cut(false);
            EXPECT_NE(host.stderr_text().find("mecz idzie znowu przez"), std::string::npos)
                << host.stderr_text();
        }
    }

    const std::string host_box = host.box(300000);
    const std::string joiner_box = joiner.box(10000);
    expect_one_match(host, joiner, host_box, joiner_box, true);
    for (const Machine* m : {&host, &joiner}) {
        EXPECT_EQ(figure(*m, "path_relay"), 0) << "relayed from the first tick";
        EXPECT_GT(figure(*m, "relay_bytes_sent"), 0);
        EXPECT_EQ(figure(*m, "relay_queue_dropped"), 0) << "the flood pushed nothing out";
        EXPECT_EQ(figure(*m, "relay_queue_refused"), 0)
            << "no garbage and no copy took a place in the queue";
        if (*row.friendly) {
            EXPECT_GT(figure(*m, "path_direct"), 0) << "and then direct";
        }
        if (row.cut_broker) {
            EXPECT_GE(figure(*m, "relay_fresh_connections"), 1) << "the broker silent: a fresh one";
        }
    }
    EXPECT_EQ(retained_on_broker(net), "");
    if (row.udp_blocked) {
        net.control("udp", "b off");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routers, OnlineRelay,
    ::testing::Values(RelayRow{"both_random", "random random", "", false, true},
                      RelayRow{"host_random_made_friendly", "random plain", "a", true},
                      RelayRow{"udp_blocked", "plain plain", "", false, false, true}),
    [](const ::testing::TestParamInfo<RelayRow>& r) { return r.param.name; });

// A computer match by a code on the test internet's default servers (as a
// player who names none gets them): the host at home a, the joining game
// at home b, both windows open.
static void start_by_code(const HomeNet& net, Machine& host, Machine& joiner) {
    host.start({"--host", "--online", "--computer", "left", "--level", "easy", "--seed", "2"},
               net.on('a'));
    ASSERT_NE(host.window(10000), 0u) << host.stderr_text();
    const std::string code = code_shown(host, 15000);
    ASSERT_EQ(code.size(), 12u) << host.screen() << host.stderr_text();
    joiner.start({"--join-code", code, "--computer", "right", "--level", "easy", "--seed", "3"},
                 net.on('b'));
    ASSERT_NE(joiner.window(20000), 0u) << joiner.stderr_text() << host.stderr_text();
}

// A match started by a code plays for ms on the direct path, from its first
// tick and never relayed, until the host's game is stopped; the joining
// game then says the other player left.
static void direct_until_the_host_leaves(Machine& host, Machine& joiner, int ms) {
    sleep_ms(ms);
    kill(host.game->pid, SIGTERM);
    host.game->wait_exit(10000);
    EXPECT_EQ(joiner.box(15000), LEFT_TEXT) << joiner.stderr_text();
    for (const Machine* m : {&host, &joiner}) {
        EXPECT_EQ(figure(*m, "path_direct"), 0) << "directly from the first tick\n"
                                                << m->stderr_text();
        EXPECT_EQ(figure(*m, "path_relay"), -1) << m->stderr_text();
    }
}

// Homes with IPv6 play directly over it, whatever their IPv4 routers do:
// with IPv4 as well, behind routers that give every destination another
// port (no direct IPv4 path opens), and with IPv6 and nothing else (no
// STUN answer, the brokers reached over IPv6), on the default servers.
// Both sides start the match on the direct path at its first tick.
struct Ipv6Homes {
    const char* name;
    const char* ways; // internet-net.sh's routers and IPv6
};
class OnlineIpv6 : public ::testing::TestWithParam<Ipv6Homes> {};

TEST_P(OnlineIpv6, TwoHomesWithIPv6PlayDirectlyOverIt) {
    HomeNet net("internet-net.sh", GetParam().ways);
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine host, joiner;
    start_by_code(net, host, joiner);
    if (HasFatalFailure()) {
        return;
    }
    direct_until_the_host_leaves(host, joiner, 6000);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, OnlineIpv6,
    ::testing::Values(Ipv6Homes{"DualStackBehindStrictRouters", "random random dual"},
                      Ipv6Homes{"IPv6Only", "plain plain only"}),
    [](const ::testing::TestParamInfo<Ipv6Homes>& i) { return std::string(i.param.name); });

// A game of before meets one of now by the code, both ways round: the
// build before the meeting learnt IPv6 (built by test.sh from the history,
// E2E_GAME_OF_BEFORE) at one home, this build at the other, both with IPv6
// beside IPv4 behind routers that punch. They meet as the game of before
// always did, over IPv4, and the match starts on the direct path at its
// first tick; neither waits in silence.
TEST(OnlineMatch, AGameOfBeforeAndOneOfNowPlayByTheCodeEitherWayRound) {
    const char* before = std::getenv("E2E_GAME_OF_BEFORE");
    if (before == nullptr || *before == '\0') {
        GTEST_SKIP() << "no game of before built (test.sh builds one from the history)";
    }
    HomeNet net("internet-net.sh", "plain plain dual");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    for (const bool host_of_before : {true, false}) {
        SCOPED_TRACE(host_of_before ? "host of before, joining game of now"
                                    : "host of now, joining game of before");
        Machine host, joiner;
        (host_of_before ? host : joiner).program = before;
        start_by_code(net, host, joiner);
        if (HasFatalFailure()) {
            return;
        }
        direct_until_the_host_leaves(host, joiner, 4000);
    }
}

// The game's defaults, as a player who names no server gets them: the
// broker broker.emqx.io over TLS on 8883, its certificate checked against
// the home's own authorities, and the STUN server stun.l.google.com:19302
// (both the test internet's, by the homes' own /etc/hosts). A whole match.
TEST(OnlineMatch, TheDefaultServersOverTLSPlayAWholeMatch) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine host, joiner;
    start_by_code(net, host, joiner);
    if (HasFatalFailure()) {
        return;
    }
    const std::string host_box = host.box(240000);
    expect_one_match(host, joiner, host_box, joiner.box(10000), false);
    EXPECT_EQ(figure(host, "path_direct"), 0) << "the routers punch: directly";
}

// The agreed code a quick match's game says it found, or empty.
static std::string agreed_code(const Machine& m) {
    const std::string said = m.stderr_text();
    const std::string mark = "mam przeciwnika: mecz z kodem ";
    const size_t at = said.find(mark);
    return at == std::string::npos ? "" : said.substr(at + mark.size(), 12);
}

// Two seekers at two homes behind routers that punch: each finds the other
// on the pool within seconds, both name the same code, and the match by
// that code starts on both screens; Escape on one ends both, the other told
// why. A third game asking to play a computer is refused.
TEST(QuickMatch, TwoSeekersAtTwoHomesFindEachOtherAndTheirMatchStarts) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine a, b;
    const Clock::time_point started = Clock::now();
    a.start(with_servers({"--quick"}), net.on('a'));
    b.start(with_servers({"--quick"}), net.on('b'));
    ASSERT_NE(a.window(30000), 0u) << a.stderr_text() << b.stderr_text();
    ASSERT_NE(b.window(30000), 0u) << b.stderr_text();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const std::string code = agreed_code(a);
    ASSERT_EQ(code.size(), 12u) << a.stderr_text();
    EXPECT_EQ(agreed_code(b), code) << b.stderr_text();
    EXPECT_LT(seconds, 20.0) << "found and met";
    std::printf("both windows of the quick match %.2f s after the two starts\n", seconds);
    // The match runs on both: the one that leaves ends the other's.
    sleep_ms(1000);
    a.x_client().tap("Escape");
    EXPECT_EQ(b.box(5000), LEFT_TEXT) << b.stderr_text();
    EXPECT_EQ(a.game->wait_exit(5000), 0) << a.stderr_text();
    // Leaving mid-match is the leaver's loss and the other's win: both
    // started from the middle, and each keeps its own new level.
    EXPECT_NE(a.stderr_text().find("twój poziom w meczach z obcymi: 468 (był 500)"),
              std::string::npos)
        << a.stderr_text();
    EXPECT_NE(b.stderr_text().find("twój poziom w meczach z obcymi: 532 (był 500)"),
              std::string::npos)
        << b.stderr_text();
    std::ifstream kept(b.media.path + "/state/paddleball/quick-level.ini");
    const std::string text((std::istreambuf_iterator<char>(kept)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[classic]\nlevel = 532\nmatches = 1\n"), std::string::npos) << text;

    Machine c;
    c.start(with_servers({"--quick", "--computer", "right"}), net.on('a'));
    EXPECT_EQ(c.game->wait_exit(5000), 2);
    EXPECT_NE(c.stderr_text().find("--quick: grasz ty, nie komputer"), std::string::npos)
        << c.stderr_text();
}

// A seeker that takes strangers only through the broker (--relay always,
// as the settings' "Obcy tylko przez pośrednika" asks for its matches):
// it sends the other no address of its own, asks no STUN server, and the
// match is relayed from its first tick and never goes direct, though the
// two routers would let it.
TEST(QuickMatch, AStrangerOnlyThroughTheBrokerIsRelayedAndNeverReached) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine a, b;
    a.start(with_servers({"--quick", "--relay", "always"}), net.on('a'));
    b.start(with_servers({"--quick"}), net.on('b'));
    ASSERT_NE(a.window(30000), 0u) << a.stderr_text() << b.stderr_text();
    ASSERT_NE(b.window(30000), 0u) << b.stderr_text();
    ASSERT_EQ(agreed_code(a), agreed_code(b));
    sleep_ms(6000); // past the 3 s after which a direct path would have been taken
    a.x_client().tap("Escape");
    EXPECT_EQ(b.box(5000), LEFT_TEXT) << b.stderr_text();
    EXPECT_EQ(a.game->wait_exit(5000), 0) << a.stderr_text();
    for (const Machine* m : {&a, &b}) {
        EXPECT_EQ(figure(*m, "path_relay"), 0) << "relayed from the first tick\n"
                                               << m->stderr_text();
        EXPECT_EQ(figure(*m, "path_direct"), -1) << "never direct\n" << m->stderr_text();
    }
    EXPECT_EQ(figure(b, "their_places"), 0) << "no address of the stranger's home reached b";
    EXPECT_GT(figure(a, "their_places"), 0) << "b, which asked nothing of the kind, sent its own";
}

// Two seekers agree a match, and one of them freezes at once, before the
// two can meet by the code (stopped, as a game hung or cut off would be):
// the other's meeting fails, its search goes back to the pool, and it
// meets a third seeker that comes later, never the frozen one again.
TEST(QuickMatch, AMeetingThatNeverBeginsSendsTheOtherBackToThePool) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine a, b, c;
    a.start(with_servers({"--quick"}), net.on('a'));
    b.start(with_servers({"--quick"}), net.on('b'));
    Machine* frozen = nullptr;
    Machine* other = nullptr;
    for (const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
         !frozen && Clock::now() < until; sleep_ms(2)) {
        for (Machine* m : {&a, &b}) {
            if (!agreed_code(*m).empty()) {
                kill(m->game->pid, SIGSTOP);
                frozen = m;
                other = m == &a ? &b : &a;
                break;
            }
        }
    }
    ASSERT_TRUE(frozen) << a.stderr_text() << b.stderr_text();
    const std::string first = agreed_code(*frozen);
    c.start(with_servers({"--quick"}), net.on('a'));
    ASSERT_NE(c.window(45000), 0u) << other->stderr_text() << c.stderr_text();
    ASSERT_NE(other->window(5000), 0u) << other->stderr_text();
    const std::string said = other->stderr_text();
    EXPECT_NE(said.find("mecz się nie zaczął: szukam dalej"), std::string::npos) << said;
    EXPECT_EQ(agreed_code(c), said.substr(said.rfind("mam przeciwnika: mecz z kodem ") + 30, 12))
        << said << c.stderr_text();
    EXPECT_NE(agreed_code(c), first);
    kill(frozen->game->pid, SIGKILL);
    kill(frozen->game->pid, SIGCONT);
    c.x_client().tap("Escape");
    EXPECT_EQ(other->box(5000), LEFT_TEXT) << other->stderr_text();
}

// Two seekers meet and play a whole match (paddles too small to reach the
// ball: each serve is a point), with the same winner on both sides; the
// winner's level rises and the loser's falls by as much.
TEST(QuickMatch, TwoSeekersPlayAWholeMatchWithOneWinner) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine a(2), b(2);
    a.start(with_servers({"--quick"}), net.on('a'));
    b.start(with_servers({"--quick"}), net.on('b'));
    ASSERT_NE(a.window(30000), 0u) << a.stderr_text() << b.stderr_text();
    ASSERT_NE(b.window(30000), 0u) << b.stderr_text();
    std::string a_box, b_box;
    for (const Clock::time_point until = Clock::now() + std::chrono::seconds(180);
         a_box.empty() && b_box.empty() && Clock::now() < until;) {
        for (Machine* m : {&a, &b}) {
            m->x_client().tap("space"); // whoever holds the ball serves it
        }
        sleep_ms(100);
        a_box = a.box(0);
        b_box = b.box(0);
    }
    a_box = a.box(10000);
    b_box = b.box(10000);
    ASSERT_TRUE(a_box == "Wygral gracz 1!" || a_box == "Wygral gracz 2!")
        << a_box << a.stderr_text();
    EXPECT_EQ(b_box, a_box) << b.stderr_text();
    // Each side's line of its new level: one 532, the other 468.
    const bool a_won = a.stderr_text().find("z obcymi: 532 (był 500)") != std::string::npos;
    EXPECT_NE((a_won ? b : a).stderr_text().find("z obcymi: 468 (był 500)"), std::string::npos)
        << a.stderr_text() << b.stderr_text();
    EXPECT_NE((a_won ? a : b).stderr_text().find("z obcymi: 532 (był 500)"), std::string::npos)
        << a.stderr_text() << b.stderr_text();
}

// Five seekers at once at two homes: two matches, each of two games that
// name the same code, and the fifth still seeking; nobody in two.
TEST(QuickMatch, FiveSeekersMakeTwoMatchesAndLeaveOneSeeking) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine m[5];
    for (int i = 0; i < 5; ++i) {
        m[i].start(with_servers({"--quick"}), net.on(i % 2 ? 'b' : 'a'));
    }
    const auto agreed_count = [&m] {
        int n = 0;
        for (const Machine& one : m) {
            n += agreed_code(one).empty() ? 0 : 1;
        }
        return n;
    };
    for (const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
         agreed_count() < 4 && Clock::now() < until;) {
        sleep_ms(100);
    }
    sleep_ms(6000); // time for a fifth to pair, were the rule to let it
    std::map<std::string, int> by_code;
    std::string said;
    for (const Machine& one : m) {
        const std::string text = one.stderr_text();
        said += text;
        const std::string mark = "mam przeciwnika: mecz z kodem ";
        EXPECT_EQ(text.find(mark), text.rfind(mark)) << "agreed once at most\n" << text;
        if (!agreed_code(one).empty()) {
            ++by_code[agreed_code(one)];
        }
    }
    ASSERT_EQ(by_code.size(), 2u) << said;
    for (const auto& [code, games] : by_code) {
        EXPECT_EQ(games, 2) << code << "\n" << said;
    }
    for (const Machine& one : m) {
        if (agreed_code(one).empty()) {
            EXPECT_NE(one.stderr_text().find("szukam przeciwnika"), std::string::npos);
            EXPECT_TRUE(one.game->running()) << "the fifth still seeks";
        }
    }
}

// A stranger floods the pool with 5,000 valid-looking seeks a minute, at
// every level and by both sets of rules, from one of the homes: two real
// seekers still meet within 10 s.
TEST(QuickMatch, APassiveFloodDoesNotKeepTwoRealSeekersApart) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    const std::string game = env_or_die("E2E_GAME");
    const std::string flood_program = game.substr(0, game.rfind('/')) + "/bench/seek_flood";
    if (access(flood_program.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "no " << flood_program << " in this build";
    }
    std::vector<std::string> flood_command = net.on('b');
    flood_command.insert(flood_command.end(), {flood_program, "172.31.0.1:1883", "5000", "30"});
    MediaDir scratch;
    GameProcess flood(scratch.path, {}, flood_command);
    sleep_ms(2000); // the pool full of it
    Machine a, b;
    a.start(with_servers({"--quick"}), net.on('a'));
    // a hears the flood: its line each 5 s counts the seekers by its rules.
    std::string heard;
    for (int i = 0; i < 100 && heard.empty(); ++i) {
        sleep_ms(100);
        const std::string said = a.stderr_text();
        const size_t at = said.find("czekam 5 s");
        if (at != std::string::npos) {
            heard = said.substr(0, at);
        }
    }
    const std::string count_mark = "szukających: ";
    const size_t count_at = heard.rfind(count_mark);
    ASSERT_NE(count_at, std::string::npos) << a.stderr_text();
    EXPECT_GT(std::atoi(heard.c_str() + count_at + count_mark.size()), 40)
        << "the flood is in a's pool";
    const Clock::time_point started = Clock::now();
    b.start(with_servers({"--quick"}), net.on('b'));
    ASSERT_NE(a.window(20000), 0u) << a.stderr_text() << b.stderr_text();
    ASSERT_NE(b.window(20000), 0u) << b.stderr_text();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 10.0);
    EXPECT_EQ(agreed_code(a), agreed_code(b));
    EXPECT_EQ(flood.stderr_text(), "") << "the flood's every seek went out";
}

// Two seekers 600 apart in level (their ratings kept as games of before
// left them): their ranges take each other only once they take anyone,
// after 40 s, and then they meet.
TEST(QuickMatch, FarLevelsMeetOnlyOnceTheirRangesHaveWidened) {
    HomeNet net("internet-net.sh", "plain plain");
    if (!net.up) {
        GTEST_SKIP() << "no test internet of namespaces here: " << net.why;
    }
    Machine a, b;
    for (const auto& [m, level] : {std::pair<Machine*, int>{&a, 200}, {&b, 800}}) {
        const std::string text = "[classic]\nlevel = " + std::to_string(level) + "\nmatches = 12\n";
        std::system(("mkdir -p '" + m->media.path + "/state/paddleball'").c_str());
        m->media.put("state/paddleball/quick-level.ini",
                     std::vector<uint8_t>(text.begin(), text.end()));
    }
    const Clock::time_point started = Clock::now();
    a.start(with_servers({"--quick"}), net.on('a'));
    b.start(with_servers({"--quick"}), net.on('b'));
    ASSERT_NE(a.window(70000), 0u) << a.stderr_text() << b.stderr_text();
    ASSERT_NE(b.window(10000), 0u) << b.stderr_text();
    const double met = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GT(met, 39.0) << a.stderr_text();
    EXPECT_LT(met, 55.0) << a.stderr_text();
    EXPECT_NE(a.stderr_text().find("na poziomach 100-300"), std::string::npos) << a.stderr_text();
    EXPECT_NE(a.stderr_text().find("na poziomach 0-400"), std::string::npos) << a.stderr_text();
    EXPECT_EQ(agreed_code(a), agreed_code(b));
}
