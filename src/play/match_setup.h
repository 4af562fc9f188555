#pragma once

// What the command line sets up for a match, whichever way it is played
// (at one keyboard, or over the network): the computers and their seed,
// what auto learnt of the person, the recording, the controllers.
#include "computer.h"
#include "main_loop.h"
#include "options.h"
#include "replay.h"

#include <cstdint>

struct MatchSetUp {
    uint64_t seed = 0;
    ComputerPlayer left, right;
    Recorder recorder;
    LoopSetup loop; // points into this record: set up in place, never copied
};

void set_up_match(const Options& options, const GameAssets& assets, MatchSetUp& out);

// After the match: the recording closed, if one was made.
void finish_match_recording(MatchSetUp& set_up, const MatchState& state);
