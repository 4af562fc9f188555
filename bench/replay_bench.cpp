// Recordings of whole matches, played in-process through the real rules:
// how large they are and how long checking one takes. Writes the largest to
// the file given, for timing `paddleball --replay FILE --check` as a whole.
//   replay_bench [MATCHES] [LARGEST_FILE]   (default 100)
#include "computer.h"
#include "replay.h"
#include "replay_file.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

static const int GIVE_UP_TICKS = 360000; // an hour

static std::vector<uint8_t> record_demo(const GameAssets& assets, Level level, uint64_t seed) {
    ReplayHeader header;
    header.game_version = PADDLEBALL_VERSION;
    header.sizes = rule_sizes(assets);
    ReplayWriter writer;
    std::vector<uint8_t> bytes;
    start_replay(writer, header, bytes);
    ComputerPlayer a, b;
    init_computer(a, 1, level, seed);
    init_computer(b, 2, level, seed + 1);
    MatchState s{};
    init_match(s);
    int winner = 0;
    for (int t = 0; t < GIVE_UP_TICKS && winner == 0; ++t) {
        const PlayerInput in[2] = {computer_decide(a, s, assets), computer_decide(b, s, assets)};
        PlayerInput seen[2];
        TickEvents events;
        TickInput input;
        input.p1 = &in[0];
        input.p2 = &in[1];
        input.seen = seen;
        input.silent = &events;
        winner = play_tick(s, assets, input);
        add_replay_tick(writer, seen, s, bytes);
    }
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
    if (parse_replay(largest, replay, why) != ReplayProblem::none) {
        std::printf("the largest recording does not read back: %s\n", why.c_str());
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < 51; ++i) {
        const auto start = std::chrono::steady_clock::now();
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
        std::fclose(out);
    }
    return 0;
}
