// The connection's figures: see net_figures.h.
#include "net_figures.h"

#include <cstdio>
#include <ctime>

using Clock = std::chrono::steady_clock;

static const int FIGURES_EVERY_MS = 1000; // the clock's sample for the figures file

void note_clock(FigureLog& log, const Rollback& rb) {
    const Clock::time_point now = Clock::now();
    // `next` starts at the clock's zero, so the first call with a path takes a sample at once.
    if (!log.path || now < log.next) {
        return;
    }
    // Counted from now, not from the last due time: a call 300 ms late shifts the later samples
    // and none are made up.
    log.next = now + std::chrono::milliseconds(FIGURES_EVERY_MS);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[96];
    // Nanoseconds are padded to nine digits: 5000000 prints as .005000000, not .5000000.
    std::snprintf(line, sizeof line, "clock %lld.%09ld %u %.2f", static_cast<long long>(ts.tv_sec),
                  ts.tv_nsec, rb.ticks, clock_lead(rb));
    log.clock_lines.push_back(line);
}

// Shares the list with the clock's samples, which keeps the order; without a path nothing piles
// up.
void note_figure(FigureLog& log, const std::string& line) {
    if (log.path) {
        log.clock_lines.push_back(line);
    }
}

void write_figures(const FigureLog& log, const Rollback& rb, const NetLink* link, double seconds,
                   int quiet_holds, long quiet_longest_ms, uint64_t broker_bytes) {
    // A variable set but empty gets past the null checks above and stops here.
    if (!log.path || !*log.path) {
        return;
    }
    FILE* f = std::fopen(log.path, "w");
    if (!f) {
        return;
    }
    const NetFigures& g = rb.figures;
    // Read from the link itself, so this must run before the link is closed, as close_run does.
    const LinkCounts c = link_counts(link);
    std::fprintf(
        f,
        "seconds %.3f\nticks %u\nconfirmed %u\ncorrections %ld\nticks_rerun %ld\n"
        "deepest %d\ndeepest_us %.1f\nslowest_us %.1f\ncues_heard %ld\ncues_wrong %ld\n"
        "cues_missing %ld\ncues_late %ld\nclock_waits %ld\nstalls %ld\n"
        "bytes_sent %llu\nbytes_received %llu\ndatagrams_sent %llu\n"
        "datagrams_received %llu\nquiet_holds %d\nquiet_longest_ms %ld\nbroker_bytes_sent %llu\n",
        seconds, rb.ticks, rb.confirmed, g.corrections, g.ticks_rerun, g.deepest, g.deepest_us,
        g.slowest_us, g.cues_heard, g.cues_wrong, g.cues_missing, g.cues_late, g.clock_waits,
        g.stalls, static_cast<unsigned long long>(c.bytes_sent),
        static_cast<unsigned long long>(c.bytes_received),
        static_cast<unsigned long long>(c.datagrams_sent),
        static_cast<unsigned long long>(c.datagrams_received), quiet_holds, quiet_longest_ms,
        static_cast<unsigned long long>(broker_bytes));
    // Printed through "%s", so a percent sign in a line stays plain text.
    for (const std::string& line : log.clock_lines) {
        std::fprintf(f, "%s\n", line.c_str());
    }
    std::fclose(f);
}
