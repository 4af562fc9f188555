#pragma once

// A network match as it runs on this side: the link, the rollback, the
// holds and the silence, the recording and the host's feed of its
// watchers. One record, handed by reference to the match's loop
// (net_match.cpp) and the watchers' feed (net_watchers.cpp).
#include "net_figures.h"
#include "net_game.h"
#include "replay_file.h"
#include "rollback.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

struct NetRun {
    NetLink* link = nullptr;
    Rollback rb;
    FigureLog log;
    Clock::time_point started = Clock::now();
    Clock::time_point last_send{};
    Clock::time_point last_heard = Clock::now();
    uint32_t recorded = 0;
    Recorder* recorder = nullptr;
    bool controllers = false;
    bool remote_held = false;
    bool local_held = false;
    bool quiet = false;       // nothing heard for QUIET_HOLD_MS: held on this side
    bool sounds_held = false; // while any of the three holds
    int quiet_holds = 0;
    long quiet_longest_ms = 0;
    int stalled_ticks = 0;
    NetEnd* end = nullptr; // the front end's: the end said in the window
    bool ended = false;    // closed: nothing more to do with the link
    bool rated = false;    // the rated match's result told
    // The host's: the confirmed match as a recording holds it, for its
    // watchers, and the corner line that says how many watch.
    bool streaming = false, stream_ended = false;
    ReplayWriter stream_writer;
    std::vector<uint8_t> stream;
    Broadcast* broadcast = nullptr; // watchers by a code, through the broker
    int watchers_shown = 0;
    Clock::time_point held_told_at{}; // the watchers told the match is held: next time
    // The corner of the bar: how many watch, and how a match by a code
    // travels (its path's line, with the round trip).
    std::function<std::string(int round_trip_ms)> path_text;
    bool arcade = false; // named in the corner when nothing else stands there
    const NetSetup* setup = nullptr;
    std::string corner_line;
    Clock::time_point corner_at{};
};

// The stream's end, and the last of it to every watcher, before the link
// goes (a match won says its winner).
void end_stream(NetRun& run, int winner);
// What the stream gained, to every watcher (and, while the match is held,
// that it is, every WATCHERS_HELD_EVERY_MS); the corner line counts them.
inline constexpr int WATCHERS_HELD_EVERY_MS = 1000;
void feed_and_count_watchers(NetRun& run);
// The corner's line, drawn again when it changes: at once when told,
// else at most twice a second (the round trip moves all the time).
inline constexpr int CORNER_EVERY_MS = 500;
inline constexpr size_t CORNER_CHARACTERS = 20;
void show_corner(NetRun& run, bool now);
// The confirmed ticks, to the recording and the watchers' stream, as they
// are confirmed.
void record_confirmed(NetRun& run);
