#pragma once

// The connection's figures, for a player wondering about their link or
// the measurements: written at the end when PADDLEBALL_NET_FIGURES names a
// file.
#include "net_link.h"
#include "rollback.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct FigureLog {
    const char* path = std::getenv("PADDLEBALL_NET_FIGURES"); // looked up once
    std::vector<std::string> clock_lines;
    std::chrono::steady_clock::time_point next{};
};

// Once a second: both clocks, side by side.
void note_clock(FigureLog& log, const Rollback& rb);

// One line more, in the order it came: a move of a match's path.
void note_figure(FigureLog& log, const std::string& line);

void write_figures(const FigureLog& log, const Rollback& rb, const NetLink* link, double seconds,
                   int quiet_holds, long quiet_longest_ms, uint64_t broker_bytes);
