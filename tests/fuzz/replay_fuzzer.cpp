// Fuzzes the reader of recordings: any input is refused or read, and one
// that is read plays through the rules to its last tick, the ticks it
// claims, without a crash, an overrun or an outsized allocation.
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
