// Writes the replay fuzzer's seeds: recordings of matches played by the
// computer, finished and left. make_replay_seeds OUTPUT_DIR
#include "computer.h"
#include "replay_file.h"

#include <cstdio>
#include <string>

static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const RuleSizes sizes{15, 15, 20, 80, 20, 80};
    const SizeOnlyImages images(sizes);
    // ticks is a cap, as a won match stops sooner; finish says whether end_replay() closes the
    // recording.
    struct Seed {
        const char* name;
        int ticks;
        bool finish;
        Rules rules;
    };
    // A finished seed need not have a winner: if nobody has won after 1000 ticks, the second is
    // closed with winner 0.
    for (const Seed& seed : {Seed{"short-left.replay", 700, false, Rules::classic},
                             Seed{"two-segments.replay", 1000, true, Rules::classic},
                             Seed{"whole-match.replay", 1000000, true, Rules::classic},
                             Seed{"arcade-match.replay", 1000000, true, Rules::arcade}}) {
        ReplayHeader header;
        header.game_version = "seed";
        header.sizes = sizes;
        header.rules = seed.rules;
        if (seed.rules == Rules::arcade) {
            // Auto on the right, having learnt something of the left's reach.
            header.sides[1] = ReplaySide{SideKind::computer, 3, 2, 5, 60};
            learn_flight(header.sides[1].learnt_reach, 9, 120, true);
            learn_flight(header.sides[1].learnt_reach, 12, 200, false);
            learn_reaction(header.sides[1].learnt_reach, 16);
        }
        // One writer and one byte buffer serve a whole recording, in this order: start_replay(),
        // add_replay_tick() for each tick, then end_replay() if it is finished.
        ReplayWriter writer;
        std::vector<uint8_t> bytes;
        start_replay(writer, header, bytes);
        ComputerPlayer a, b;
        init_computer(a, 1, Level::easy, 1);
        init_computer(b, 2, Level::easy, 2);
        MatchState s{};
        init_match(s, seed.rules);
        int winner = 0;
        for (int t = 0; t < seed.ticks && winner == 0; ++t) {
            // Both decisions are made from the same state, before play_tick() moves it, so neither
            // side sees the other's move first.
            const PlayerInput in[2] = {computer_decide(a, s, images.assets),
                                       computer_decide(b, s, images.assets)};
            TickEvents events;
            TickInput input;
            input.p1 = &in[0];
            input.p2 = &in[1];
            input.silent = &events;
            winner = play_tick(s, images.assets, input);
            // Comes after play_tick(), so the writer is given the inputs together with the state
            // they led to.
            add_replay_tick(writer, in, s, bytes);
        }
        // Without this call the bytes stop at what the last add_replay_tick() left, as in a match
        // that was left.
        if (seed.finish) {
            end_replay(writer, s, winner, bytes);
        }
        write(std::string(argv[1]) + "/" + seed.name, bytes);
    }
    return 0;
}
