// The host's watchers fed from the match: the confirmed ticks as a
// recording holds them, directly and through the broker.
#include "net_run.h"

#include "broadcast.h"
#include "render.h"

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
    const int n = watcher_count(run.link) + broadcast_step(run.broadcast, run.stream);
    if (n != run.watchers_shown) {
        run.watchers_shown = n;
        run.watchers_line = "Oglądają: " + std::to_string(n);
        set_corner_text(n > 0 ? run.watchers_line.c_str() : nullptr);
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
