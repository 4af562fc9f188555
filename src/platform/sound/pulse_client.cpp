// The sound server's client: its connection and streams through the
// server's asynchronous client API (pa_threaded_mainloop). Everything that
// touches the server runs on the client's thread; the main thread only
// takes the loop's lock to start, stop and hold, and to change what a
// mixer mixes.
//
// The client library calls back from inside its own calls (a stream's
// state from pa_stream_connect_playback, and again from
// pa_context_disconnect while the stream is still on the connection), and
// once a stream or a connection has failed its callbacks can no longer be
// cleared. A driver that let go of a failed stream inside that stream's
// callback was called again from inside its own pa_context_disconnect,
// let go of everything there, and then passed a null connection to
// pa_context_unref, which aborts. So, whatever the order of the library's
// callbacks and however often they come:
//   - a callback looks only at the objects the client holds now and
//     ignores any other;
//   - a callback never lets go of anything: it notes that the link is lost
//     and leaves the mending to the repair timer, which the loop runs
//     outside every callback, after the library has unlinked what failed;
//   - letting go clears the client's pointer first, so that whatever the
//     library calls back meanwhile is ignored; only what is still
//     connected is disconnected, and each object is unreferenced once.
#include "pulse_client.h"

#include "sound_link.h"

#include <algorithm>
#include <chrono>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

static const int REPAIR_INTERVAL_MS = 200; // while the server or a sink is away
static const size_t FRAME_BYTES = SERVER_CHANNELS * sizeof(int16_t);

// One stream and what the run has learnt of it. A stream that learns
// starts small and doubles each time the server reports that it ran dry,
// up to its ceiling, as the servers' own device drivers raise their
// watermark; it is never lowered within a run, and a stream opened again
// keeps what the run has learnt.
struct Stream {
    StreamKind kind{};
    pa_stream* s = nullptr;
    SoundLink link; // guarded by the loop's lock
    int latency_frames = 0;
    int underflows = 0;          // reported by the server in this run
    int64_t unplayed_frames = 0; // written since the last drop: at most what waits
    bool idle = false;           // corked while its mixer has nothing to play
    std::vector<int16_t> block;
};

static pa_threaded_mainloop* loop = nullptr;
static pa_context* context = nullptr;
static pa_time_event* repair_timer = nullptr;
static bool repair_armed = false;
static Stream streams[MAX_SERVER_STREAMS];
static int stream_count = 0;
static bool held = false; // guarded by the loop's lock

static int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static Stream* stream_of(pa_stream* s) {
    for (int i = 0; i < stream_count; ++i) {
        if (s && streams[i].s == s) {
            return &streams[i];
        }
    }
    return nullptr;
}

static void on_repair(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*);

static void arm_repair() {
    if (repair_armed) {
        return;
    }
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), REPAIR_INTERVAL_MS * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (repair_timer) {
        api->time_restart(repair_timer, &when);
    } else {
        repair_timer = api->time_new(api, &when, on_repair, nullptr);
    }
    repair_armed = repair_timer != nullptr;
}

// From a callback: a stream (or, without one, the connection and so every
// stream) has failed. The repair timer lets go of it and makes a new one.
static void note_lost(Stream* st) {
    const int64_t now = now_ns();
    for (int i = 0; i < stream_count; ++i) {
        if (!st || st == &streams[i]) {
            link_lost(streams[i].link, now);
        }
    }
    arm_repair();
    pa_threaded_mainloop_signal(loop, 0);
}

// The server asks for nbytes more: whole blocks, the last one may go a
// little past what was asked, which the server takes as buffer. A write
// that finds the connection broken fails the stream from inside it.
static void feed(Stream& st, size_t nbytes) {
    const size_t block_bytes = static_cast<size_t>(st.kind.block_frames) * FRAME_BYTES;
    pa_stream* s = st.s;
    for (size_t done = 0; done < nbytes && s == st.s && link_writes(st.link); done += block_bytes) {
        st.kind.mix(st.block.data());
        pa_stream_write(s, st.block.data(), block_bytes, nullptr, 0, PA_SEEK_RELATIVE);
        st.unplayed_frames += st.kind.block_frames;
    }
}

static void on_write(pa_stream* s, size_t nbytes, void*) {
    if (Stream* st = stream_of(s)) {
        feed(*st, nbytes);
    }
}

static pa_buffer_attr buffer_for(const Stream& st) {
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(static_cast<size_t>(st.latency_frames) * FRAME_BYTES);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(static_cast<size_t>(st.kind.block_frames) * FRAME_BYTES);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

// What the run has learnt, on the stream's properties, where the sound
// server's tools show it (pactl list sink-inputs).
static void publish_figures(const Stream& st) {
    pa_proplist* p = pa_proplist_new();
    if (!p) {
        return;
    }
    pa_proplist_setf(p, "paddleball.underflows", "%d", st.underflows);
    pa_proplist_setf(p, "paddleball.latency_frames", "%d", st.latency_frames);
    pa_operation* op = pa_stream_proplist_update(st.s, PA_UPDATE_REPLACE, p, nullptr, nullptr);
    if (op) {
        pa_operation_unref(op);
    }
    pa_proplist_free(p);
}

static void on_underflow(pa_stream* s, void*) {
    Stream* st = stream_of(s);
    if (!st) {
        return;
    }
    ++st->underflows;
    if (st->latency_frames < st->kind.max_latency_frames) {
        st->latency_frames = std::min(st->kind.max_latency_frames, st->latency_frames * 2);
        const pa_buffer_attr attr = buffer_for(*st);
        pa_operation* op = pa_stream_set_buffer_attr(s, &attr, nullptr, nullptr);
        if (op) {
            pa_operation_unref(op);
        }
    }
    publish_figures(*st);
}

static void on_stream_state(pa_stream* s, void*) {
    Stream* st = stream_of(s);
    if (!st) {
        return;
    }
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        link_connected(st->link);
        publish_figures(*st);
        pa_threaded_mainloop_signal(loop, 0);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        note_lost(st);
        break;
    default:
        break;
    }
}

static void open_stream(Stream& st) {
    const pa_sample_spec format{PA_SAMPLE_S16NE, SERVER_RATE, SERVER_CHANNELS};
    st.s = pa_stream_new(context, st.kind.name, &format, nullptr);
    if (!st.s) {
        note_lost(&st);
        return;
    }
    st.unplayed_frames = 0;
    st.idle = false;
    pa_stream_set_state_callback(st.s, on_stream_state, nullptr);
    pa_stream_set_write_callback(st.s, on_write, nullptr);
    pa_stream_set_underflow_callback(st.s, on_underflow, nullptr);
    const pa_buffer_attr attr = buffer_for(st);
    // ADJUST_LATENCY: tlength is the whole way to the speaker, the server's
    // own buffer included. The timing, kept up to date, tells how much of
    // what was written is still to be heard (drop_queued).
    const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY |
        (st.kind.rewinds ? PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE : 0) |
        (held ? PA_STREAM_START_CORKED : 0));
    // A refusal may already have come through the state callback.
    if (pa_stream_connect_playback(st.s, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        note_lost(&st);
    }
}

static void on_context_state(pa_context* c, void*) {
    if (c != context) {
        return;
    }
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        for (int i = 0; i < stream_count && context == c; ++i) {
            if (!streams[i].s) {
                open_stream(streams[i]);
            }
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        note_lost(nullptr);
        break;
    default:
        break;
    }
}

static void connect_to_server() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "paddleball");
    if (!context) {
        note_lost(nullptr);
        return;
    }
    pa_context_set_state_callback(context, on_context_state, nullptr);
    // Never start a server of the game's own: the desktop's is the one. A
    // refusal may already have come through the state callback.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        note_lost(nullptr);
    }
}

// Outside the library's callbacks only. A failed stream has been unlinked
// from its connection by now, and its callbacks reset by the library; a
// good one is told to stop calling first.
static void let_go_of_stream(Stream& st) {
    pa_stream* s = st.s;
    st.s = nullptr;
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (PA_STREAM_IS_GOOD(state)) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_set_write_callback(s, nullptr, nullptr);
        pa_stream_set_underflow_callback(s, nullptr, nullptr);
        if (state == PA_STREAM_READY && pa_context_get_state(context) == PA_CONTEXT_READY) {
            pa_stream_disconnect(s);
        }
    }
    pa_stream_unref(s);
}

static void let_go_of_connection() {
    for (int i = 0; i < stream_count; ++i) {
        if (streams[i].s) {
            let_go_of_stream(streams[i]);
        }
    }
    pa_context* c = context;
    context = nullptr;
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
        pa_context_set_state_callback(c, nullptr, nullptr);
        pa_context_disconnect(c);
    }
    pa_context_unref(c);
}

// What has failed is let go of, and made again: a stream on the same
// connection when only the stream failed (the server killed it, its sink
// went), else a new connection.
static void repair() {
    for (int i = 0; i < stream_count; ++i) {
        if (streams[i].s && !PA_STREAM_IS_GOOD(pa_stream_get_state(streams[i].s))) {
            let_go_of_stream(streams[i]);
        }
    }
    if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        let_go_of_connection();
    }
    if (!context) {
        connect_to_server();
        return;
    }
    for (int i = 0; i < stream_count && context; ++i) {
        if (!streams[i].s && pa_context_get_state(context) == PA_CONTEXT_READY) {
            open_stream(streams[i]);
        }
    }
}

static bool all_connected() {
    for (int i = 0; i < stream_count; ++i) {
        if (!streams[i].link.connected) {
            return false;
        }
    }
    return true;
}

// Every 200 ms while a stream writes nothing: its mixer catches up with
// real time, and what failed is mended. Five wake-ups a second while the
// server or its sink stays away.
static void on_repair(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    repair_armed = false;
    const int64_t now = now_ns();
    for (int i = 0; i < stream_count; ++i) {
        Stream& st = streams[i];
        const int64_t blocks = link_blocks_to_skip(st.link, now, SERVER_RATE, st.kind.block_frames);
        for (int64_t b = 0; b < blocks; ++b) {
            st.kind.mix(st.block.data());
        }
    }
    if (all_connected()) {
        return;
    }
    repair();
    arm_repair();
}

void stop_server_client() {
    // A crash on the client's own thread ends the game through the library's
    // exit, which lands here: the loop cannot be locked or stopped from its
    // own thread, and the process is going anyway.
    if (!loop || pa_threaded_mainloop_in_thread(loop)) {
        return;
    }
    pa_threaded_mainloop_lock(loop);
    if (repair_timer) {
        pa_threaded_mainloop_get_api(loop)->time_free(repair_timer);
        repair_timer = nullptr;
    }
    repair_armed = false;
    if (context) {
        let_go_of_connection();
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    for (int i = 0; i < stream_count; ++i) {
        streams[i] = Stream{};
    }
    stream_count = 0;
    held = false;
}

// Whether the first connection has failed: refused, or a stream not
// taken.
static bool first_connection_failed() {
    if (!context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        return true;
    }
    for (int i = 0; i < stream_count; ++i) {
        if (streams[i].s && !PA_STREAM_IS_GOOD(pa_stream_get_state(streams[i].s))) {
            return true;
        }
    }
    return false;
}

bool start_server_client(const StreamKind* kinds, int count, int connect_wait_ms) {
    stream_count = std::min(count, MAX_SERVER_STREAMS);
    for (int i = 0; i < stream_count; ++i) {
        streams[i] = Stream{};
        streams[i].kind = kinds[i];
        streams[i].latency_frames = kinds[i].start_latency_frames;
        streams[i].block.assign(static_cast<size_t>(kinds[i].block_frames) * SERVER_CHANNELS, 0);
    }
    loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0) {
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        stream_count = 0;
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    connect_to_server();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_wait_ms);
    while (!first_connection_failed() && !all_connected() &&
           std::chrono::steady_clock::now() < until) {
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    const bool connected = all_connected();
    pa_threaded_mainloop_unlock(loop);
    if (!connected) {
        stop_server_client();
    }
    return connected;
}

void hold_server_output(bool hold) {
    if (!loop) {
        return;
    }
    pa_threaded_mainloop_lock(loop);
    held = hold;
    const int64_t now = now_ns();
    for (int i = 0; i < stream_count; ++i) {
        Stream& st = streams[i];
        link_hold(st.link, hold, now);
        if (!st.s || pa_stream_get_state(st.s) != PA_STREAM_READY) {
            continue;
        }
        if (!hold && st.idle) {
            continue; // it stays corked until it has something to play
        }
        pa_operation* op = pa_stream_cork(st.s, hold ? 1 : 0, nullptr, nullptr);
        if (op) {
            pa_operation_unref(op);
        }
        if (!hold) {
            // The server asked for nothing while corked; fill it up again.
            const size_t room = pa_stream_writable_size(st.s);
            if (room != static_cast<size_t>(-1)) {
                feed(st, room);
            }
        }
    }
    pa_threaded_mainloop_unlock(loop);
}

void lock_server_client() {
    if (loop) {
        pa_threaded_mainloop_lock(loop);
    }
}

void unlock_server_client() {
    if (loop) {
        pa_threaded_mainloop_unlock(loop);
    }
}

static void cork(Stream& st, bool corked) {
    if (st.s && pa_stream_get_state(st.s) == PA_STREAM_READY) {
        pa_operation* op = pa_stream_cork(st.s, corked ? 1 : 0, nullptr, nullptr);
        if (op) {
            pa_operation_unref(op);
        }
    }
}

void stream_idle(int index) {
    if (index < 0 || index >= stream_count || streams[index].idle) {
        return;
    }
    Stream& st = streams[index];
    st.idle = true;
    if (!held) {
        cork(st, true);
    }
}

void stream_wanted(int index) {
    if (index < 0 || index >= stream_count || !streams[index].idle) {
        return;
    }
    Stream& st = streams[index];
    st.idle = false;
    if (held || !st.s || pa_stream_get_state(st.s) != PA_STREAM_READY) {
        return;
    }
    pa_operation* op = pa_stream_flush(st.s, nullptr, nullptr);
    if (op) {
        pa_operation_unref(op);
    }
    st.unplayed_frames = 0;
    cork(st, false);
}

int64_t drop_queued(int index) {
    if (index < 0 || index >= stream_count) {
        return 0;
    }
    Stream& st = streams[index];
    if (!st.s || pa_stream_get_state(st.s) != PA_STREAM_READY || st.unplayed_frames == 0) {
        return 0;
    }
    // What is still to be heard: the server's estimate from its timing,
    // never more than what was written since the last drop (right after
    // one the estimate is not yet up to date); without an estimate, the
    // whole buffer.
    pa_usec_t usec = 0;
    int negative = 0;
    int64_t frames = st.latency_frames;
    if (pa_stream_get_latency(st.s, &usec, &negative) == 0) {
        frames = negative ? 0
                          : static_cast<int64_t>((usec * SERVER_RATE + PA_USEC_PER_SEC / 2) /
                                                 PA_USEC_PER_SEC);
    }
    frames = std::min(frames, st.unplayed_frames);
    pa_operation* op = pa_stream_flush(st.s, nullptr, nullptr);
    if (!op) {
        return 0;
    }
    pa_operation_unref(op);
    st.unplayed_frames = 0;
    return frames;
}
