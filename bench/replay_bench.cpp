// Recordings of whole matches, played in-process through the real rules:
// how large they are and how long checking one takes. Writes the largest to
// the file given and, with the game, times `GAME --replay FILE --check` as a
// whole command beside `GAME --version` (run it in a folder with the media).
//   replay_bench [MATCHES [LARGEST_FILE [GAME]]]   (default 100)
#include "computer.h"
#include "replay.h"
#include "replay_file.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// Each recording comes from record_demo, which sets two computer players against each other and
// returns the finished bytes. main keeps the biggest over every level, makes sure it reads back,
// then times parsing and checking it in memory. Only after that is it written out, since
// command_ms starts the game as a separate process that reads it by name. A recording that fails
// to parse, check or be written ends the run with status 1.
static const int GIVE_UP_TICKS = 360000; // an hour

extern char** environ;

// The median of 21 runs of a command, from its start to its end, in ms.
static double command_ms(std::vector<std::string> args) {
    // These pointers lead into the strings of args, so args must stay unchanged until the last run
    // has been started.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        // posix_spawn does not search PATH, so argv[0] has to be a path to the program. The time
        // taken covers starting the process, its work and its exit; a failed start gives -1 in
        // place of a median.
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

static std::vector<uint8_t> record_demo(const GameAssets& assets, Level level, uint64_t seed) {
    ReplayHeader header;
    header.game_version = PADDLEBALL_VERSION;
    header.sizes = rule_sizes(assets);
    ReplayWriter writer;
    std::vector<uint8_t> bytes;
    start_replay(writer, header, bytes);
    ComputerPlayer a, b;
    // The players take seed and seed + 1, and main steps its seeds by 2, so matches at one level
    // share none: 7000 and 7001, then 7002 and 7003.
    init_computer(a, 1, level, seed);
    init_computer(b, 2, level, seed + 1);
    MatchState s{};
    init_match(s);
    int winner = 0;
    for (int t = 0; t < GIVE_UP_TICKS && winner == 0; ++t) {
        // Both players decide from the same state, before play_tick moves it on.
        const PlayerInput in[2] = {computer_decide(a, s, assets), computer_decide(b, s, assets)};
        PlayerInput seen[2];
        TickEvents events;
        TickInput input;
        input.p1 = &in[0];
        input.p2 = &in[1];
        input.seen = seen;
        input.silent = &events;
        winner = play_tick(s, assets, input);
        // This has to follow play_tick: it records seen and the state after the tick, not the
        // choices in `in`.
        add_replay_tick(writer, seen, s, bytes);
    }
    // A match given up at GIVE_UP_TICKS is closed too, with winner still 0.
    end_replay(writer, s, winner, bytes);
    return bytes;
}

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::atoi(argv[1]) : 100;
    Fixture f; // the game's own sizes: a 15x15 ball, 20x80 paddles
    std::vector<uint8_t> largest;
    for (Level level : {Level::easy, Level::normal, Level::hard}) {
        size_t most = 0;
        double total = 0;
        for (int m = 0; m < matches; ++m) {
            std::vector<uint8_t> bytes = record_demo(f.assets, level, 7000 + uint64_t(m) * 2);
            total += double(bytes.size());
            // most starts again at each level, while largest carries over all of them.
            if (bytes.size() > most) {
                most = bytes.size();
            }
            if (bytes.size() > largest.size()) {
                largest = bytes;
            }
        }
        std::printf("replay of a whole demo at level %d: mean %.0f bytes, largest %zu bytes\n",
                    int(level), total / matches, most);
    }
    Replay replay;
    std::string why;
    // This untimed parse stops the run early on a bad recording and supplies the tick count
    // printed below.
    if (parse_replay(largest, replay, why) != ReplayProblem::none) {
        std::printf("the largest recording does not read back: %s\n", why.c_str());
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < 51; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh Replay each round keeps one round from reusing what the last one built.
        Replay r;
        ReplayOutcome outcome;
        parse_replay(largest, r, why);
        if (!check_replay(r, rule_sizes(f.assets), outcome, why)) {
            std::printf("the largest recording does not check: %s\n", why.c_str());
            return 1;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("reading and checking the largest (%u ticks): median %.2f ms\n", replay.ticks,
                ms[ms.size() / 2]);
    if (argc > 2) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out || std::fwrite(largest.data(), 1, largest.size(), out) != largest.size()) {
            return 1;
        }
        // Closing flushes the buffered bytes, so the game started below finds the whole file.
        std::fclose(out);
    }
    if (argc > 3) {
        std::printf("the whole command %s --replay FILE --check: median %.2f ms\n", argv[3],
                    command_ms({argv[3], "--replay", argv[2], "--check"}));
        std::printf("the whole command %s --version: median %.2f ms\n", argv[3],
                    command_ms({argv[3], "--version"}));
    }
    return 0;
}
