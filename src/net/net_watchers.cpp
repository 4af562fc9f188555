// The host's watchers fed from the match: the confirmed ticks as a
// recording holds them, directly and through the broker.
#include "net_run.h"

#include "broadcast.h"
#include "render.h"
#include "translation.h"

// The stream's end, and the last of it to every watcher, before the link
// goes: a match won says its winner (written as its last tick was
// recorded, which may have come with the other's end), a match left says so.
void end_stream(NetRun& run, int winner) {
    if (!run.streaming) {
        return;
    }
    if (!run.stream_ended) {
        end_replay(run.stream_writer, confirmed_state(run.rb), winner, run.stream);
        run.stream_ended = true;
    }
    feed_watchers(run.link, run.stream);
    broadcast_step(run.broadcast, run.stream);
}

void feed_and_count_watchers(NetRun& run) {
    if (!run.streaming) {
        return;
    }
    feed_watchers(run.link, run.stream);
    // Held, the stream stands still: the watchers are told, once a second,
    // so that they wait as long as the players do.
    const bool held = run.local_held || run.remote_held || run.quiet;
    const Clock::time_point now = Clock::now();
    if (held && now >= run.held_told_at) {
        tell_watchers_held(run.link);
        run.held_told_at = now + std::chrono::milliseconds(WATCHERS_HELD_EVERY_MS);
    } else if (!held) {
        run.held_told_at = now; // told at once when the next hold begins
    }
    const int n = watcher_count(run.link) + broadcast_step(run.broadcast, run.stream);
    if (n != run.watchers_shown) {
        run.watchers_shown = n;
        show_corner(run, true);
    }
}

// Characters, not bytes: the bar's text is UTF-8.
static size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

void show_corner(NetRun& run, bool now) {
    if (!now && Clock::now() < run.corner_at) {
        return;
    }
    run.corner_at = Clock::now() + std::chrono::milliseconds(CORNER_EVERY_MS);
    std::string line;
    const int n = run.watchers_shown;
    if (run.path_text) {
        // How the match travels, and how many watch, in the bar's 20 characters.
        line = run.path_text(link_round_trip_ms(run.link));
        // TRANSLATORS: in the bar's corner, short: how many watch the match
        // ("ogl" for "oglądających"); the whole corner holds 20 characters.
        const std::string watchers = " · " + fill(tr("%d ogl"), n);
        if (n > 0) {
            line += characters(line + watchers) <= CORNER_CHARACTERS ? watchers
                                                                     : " · " + std::to_string(n);
        }
    } else if (n > 0) {
        // TRANSLATORS: in the bar's corner (20 characters): how many watch.
        line = fill(trn("%d osoba ogląda", "%d osoby oglądają", "%d osób ogląda",
                        static_cast<unsigned long>(n)),
                    n);
    } else if (run.arcade) {
        line = tr("Reguły arkadowe"); // the joiner who took the host's sees which
    }
    if (line != run.corner_line) {
        run.corner_line = line;
        set_corner_text(line.empty() ? nullptr : run.corner_line.c_str());
    }
}

// The confirmed ticks, to the recording, as they are confirmed.
void record_confirmed(NetRun& run) {
    Recorder* recorder = run.recorder;
    for (; run.recorded < run.rb.confirmed; ++run.recorded) {
        PlayerInput inputs[2];
        MatchState after;
        int winner = 0;
        confirmed_tick(run.rb, run.recorded, inputs, after, winner);
        if (recorder) {
            record_tick(*recorder, inputs, after);
            if (winner != 0) {
                finish_recording(*recorder, after, winner);
            }
        }
        if (run.streaming && !run.stream_ended) {
            add_replay_tick(run.stream_writer, inputs, after, run.stream);
            if (winner != 0) {
                end_replay(run.stream_writer, after, winner, run.stream);
                run.stream_ended = true;
            }
        }
    }
}
