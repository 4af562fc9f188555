// Fuzzes the reader of recordings: any input is refused or read, and one
// that is read plays through the rules to its last tick, the ticks it
// claims, without a crash, an overrun or an outsized allocation; what auto
// started from is within its bounds.
// Built with FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, so that checksums do
// not stop the fuzzer at the door.
#include "replay.h"
#include "replay_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replay replay;
    std::string why;
    if (parse_replay(std::vector<uint8_t>(data, data + size), replay, why) != ReplayProblem::none) {
        return 0;
    }
    for (const ReplaySide& side : replay.header.sides) {
        const ReachLearnt& r = side.learnt_reach;
        const ReachLearnt checked = checked_reach(r);
        for (int i = 0; i < REACH_SPEEDS; ++i) {
            if (checked.reach_px[i] != r.reach_px[i] || checked.flights[i] != r.flights[i]) {
                std::abort();
            }
        }
        if (checked.reactions != r.reactions || checked.reaction_tenths != r.reaction_tenths) {
            std::abort();
        }
    }
    ReplayCursor cursor;
    start_cursor(cursor, replay);
    PlayerInput in[2];
    uint32_t ticks = 0;
    while (next_replay_tick(cursor, in)) {
        ++ticks;
    }
    if (ticks != replay.ticks) {
        std::abort();
    }
    ReplayOutcome outcome;
    check_replay(replay, replay.header.sizes, outcome, why);
    return 0;
}
