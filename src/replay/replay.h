#pragma once

// Recording a match as it is played, and reading a recording to play it
// again: the file (replay_file.h) on one side, the rules and the disk on
// the other.
#include "computer.h"
#include "match.h"
#include "replay_file.h"

#include <cstdio>
#include <string>

// Writes the file as the match goes, each segment flushed as it completes,
// under a temporary name (path + ".part") renamed to path when the match
// ends. A game that crashes leaves the .part file, which plays up to its
// last whole segment. A file that cannot be written is said once, and the
// game plays on without it.
struct Recorder {
    FILE* file = nullptr;
    std::string path, part_path;
    ReplayWriter writer;
    std::vector<uint8_t> out;
};

bool start_recording(Recorder& recorder, const std::string& path, const ReplayHeader& header);

// A side of the header: a person (computer null), or the computer at that
// level and seed, with what auto started from.
ReplaySide replay_side_of(const ComputerPlayer* computer, Level level, uint64_t seed);
void record_tick(Recorder& recorder, const PlayerInput seen[2], const MatchState& after);
// winner 0: the match was left (Escape, a signal).
void finish_recording(Recorder& recorder, const MatchState& last, int winner);

// Reads a recording whole, within REPLAY_MAX_BYTES. On a problem, message
// is the line to show the player.
bool read_replay_file(const std::string& path, Replay& replay, std::string& message);

// The recording run through the rules without a window or a sound: false,
// with the line to show, when the installed pictures have other sizes than
// it was recorded with or the rules stop agreeing with it.
struct ReplayOutcome {
    int winner = 0; // 0: the recording ends before the match does
    int score1 = 0, score2 = 0;
    uint32_t ticks = 0;
};
bool check_replay(const Replay& replay, const RuleSizes& installed, ReplayOutcome& outcome,
                  std::string& message);

// What --replay FILE --check prints, and the box at the end of a recording
// that ends before the match does.
std::string outcome_text(const ReplayOutcome& outcome);
std::string unfinished_replay_text(const MatchState& last);
