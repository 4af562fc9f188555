// The sound server's client: its connection and stream through the server's
// asynchronous client API (pa_threaded_mainloop). Everything that touches
// the server runs on the client's thread; the main thread only takes the
// loop's lock to start, stop and hold.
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

static const int REPAIR_INTERVAL_MS = 200; // while the server or its sink is away
static const size_t FRAME_BYTES = SERVER_CHANNELS * sizeof(int16_t);
static const size_t BLOCK_BYTES = SERVER_BLOCK_FRAMES * FRAME_BYTES;

// The whole way to the speaker. It starts small, so that a hit is heard
// about 14 ms after the frame that shows it, and doubles each time the
// server reports that the stream ran dry, up to a ceiling, as the servers'
// own device drivers raise their watermark. It is never lowered within a
// run, and a stream opened again keeps what the run has learnt. Measured
// on the test machine, a virtual one: it stops now and then for 20 to 40 ms
// (a thread at real-time priority sleeping 1 ms at a time saw gaps of 30,
// 36 and 30 ms in 150 s), and no buffer under that keeps the music whole
// there; steps of 5.8 ms took 5 dropouts in 300 s to reach 46 ms and still
// dropped, doubling reaches 70 ms after the second.
static const int START_LATENCY_FRAMES = 768; // 17 ms
static const int MAX_LATENCY_FRAMES = 4096;  // 93 ms
static int latency_frames = START_LATENCY_FRAMES;
static int underflows = 0; // reported by the server in this run

static pa_threaded_mainloop* loop = nullptr;
static pa_context* context = nullptr;
static pa_stream* stream = nullptr;
static pa_time_event* repair_timer = nullptr;
static bool repair_armed = false;
static SoundLink server_link; // guarded by the loop's lock
static MixBlock mix = nullptr;
static std::vector<int16_t> block(SERVER_BLOCK_FRAMES* SERVER_CHANNELS);

static int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

// From a callback: the stream or the connection has failed. The repair
// timer lets go of it and makes a new one.
static void note_lost() {
    link_lost(server_link, now_ns());
    arm_repair();
    pa_threaded_mainloop_signal(loop, 0);
}

// The server asks for nbytes more: whole blocks, the last one may go a
// little past what was asked, which the server takes as buffer. A write
// that finds the connection broken fails the stream from inside it.
static void feed(pa_stream* s, size_t nbytes) {
    for (size_t done = 0; done < nbytes && s == stream && link_writes(server_link);
         done += BLOCK_BYTES) {
        mix(block.data());
        pa_stream_write(s, block.data(), BLOCK_BYTES, nullptr, 0, PA_SEEK_RELATIVE);
    }
}

static void on_write(pa_stream* s, size_t nbytes, void*) {
    if (s == stream) {
        feed(s, nbytes);
    }
}

static pa_buffer_attr buffer_for(int frames) {
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(static_cast<size_t>(frames) * FRAME_BYTES);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(BLOCK_BYTES);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

// What the run has learnt, on the stream's properties, where the sound
// server's tools show it (pactl list sink-inputs).
static void publish_figures(pa_stream* s) {
    pa_proplist* p = pa_proplist_new();
    if (!p) {
        return;
    }
    pa_proplist_setf(p, "paddleball.underflows", "%d", underflows);
    pa_proplist_setf(p, "paddleball.latency_frames", "%d", latency_frames);
    pa_operation* op = pa_stream_proplist_update(s, PA_UPDATE_REPLACE, p, nullptr, nullptr);
    if (op) {
        pa_operation_unref(op);
    }
    pa_proplist_free(p);
}

static void on_underflow(pa_stream* s, void*) {
    if (s != stream) {
        return;
    }
    ++underflows;
    if (latency_frames < MAX_LATENCY_FRAMES) {
        latency_frames = std::min(MAX_LATENCY_FRAMES, latency_frames * 2);
        const pa_buffer_attr attr = buffer_for(latency_frames);
        pa_operation* op = pa_stream_set_buffer_attr(s, &attr, nullptr, nullptr);
        if (op) {
            pa_operation_unref(op);
        }
    }
    publish_figures(s);
}

static void on_stream_state(pa_stream* s, void*) {
    if (s != stream) {
        return;
    }
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        link_connected(server_link);
        publish_figures(s);
        pa_threaded_mainloop_signal(loop, 0);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        note_lost();
        break;
    default:
        break;
    }
}

static void open_stream() {
    const pa_sample_spec format{PA_SAMPLE_S16NE, SERVER_RATE, SERVER_CHANNELS};
    stream = pa_stream_new(context, "paddleball", &format, nullptr);
    if (!stream) {
        note_lost();
        return;
    }
    pa_stream_set_state_callback(stream, on_stream_state, nullptr);
    pa_stream_set_write_callback(stream, on_write, nullptr);
    pa_stream_set_underflow_callback(stream, on_underflow, nullptr);
    const pa_buffer_attr attr = buffer_for(latency_frames);
    // ADJUST_LATENCY: tlength is the whole way to the speaker, the server's
    // own buffer included.
    const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | (server_link.held ? PA_STREAM_START_CORKED : 0));
    // A refusal may already have come through the state callback.
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        note_lost();
    }
}

static void on_context_state(pa_context* c, void*) {
    if (c != context) {
        return;
    }
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        if (!stream) {
            open_stream();
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        note_lost();
        break;
    default:
        break;
    }
}

static void connect_to_server() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "paddleball");
    if (!context) {
        note_lost();
        return;
    }
    pa_context_set_state_callback(context, on_context_state, nullptr);
    // Never start a server of the game's own: the desktop's is the one. A
    // refusal may already have come through the state callback.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        note_lost();
    }
}

// Outside the library's callbacks only. A failed stream has been unlinked
// from its connection by now, and its callbacks reset by the library; a
// good one is told to stop calling first.
static void let_go_of_stream() {
    pa_stream* s = stream;
    stream = nullptr;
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
    if (stream) {
        let_go_of_stream();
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
    if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        let_go_of_stream();
    }
    if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        let_go_of_connection();
    }
    if (!context) {
        connect_to_server();
    } else if (!stream && pa_context_get_state(context) == PA_CONTEXT_READY) {
        open_stream();
    }
}

// Every 200 ms while nothing is written: the mixer catches up with real
// time, and what failed is mended. Five wake-ups a second while the server
// or its sink stays away.
static void on_repair(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    repair_armed = false;
    const int64_t blocks =
        link_blocks_to_skip(server_link, now_ns(), SERVER_RATE, SERVER_BLOCK_FRAMES);
    for (int64_t i = 0; i < blocks; ++i) {
        mix(block.data());
    }
    if (server_link.connected) {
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
    server_link = SoundLink{};
}

// Whether the first connection has failed: refused, or the stream not
// taken.
static bool first_connection_failed() {
    return !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
           (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
}

bool start_server_client(MixBlock mix_block, int connect_wait_ms) {
    mix = mix_block;
    latency_frames = START_LATENCY_FRAMES;
    underflows = 0;
    loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0) {
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    connect_to_server();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_wait_ms);
    while (!first_connection_failed() && !server_link.connected &&
           std::chrono::steady_clock::now() < until) {
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    const bool connected = server_link.connected;
    pa_threaded_mainloop_unlock(loop);
    if (!connected) {
        stop_server_client();
    }
    return connected;
}

void hold_server_output(bool held) {
    if (!loop) {
        return;
    }
    pa_threaded_mainloop_lock(loop);
    link_hold(server_link, held, now_ns());
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        pa_operation* op = pa_stream_cork(stream, held ? 1 : 0, nullptr, nullptr);
        if (op) {
            pa_operation_unref(op);
        }
        if (!held) {
            // The server asked for nothing while corked; fill it up again.
            const size_t room = pa_stream_writable_size(stream);
            if (room != static_cast<size_t>(-1)) {
                feed(stream, room);
            }
        }
    }
    pa_threaded_mainloop_unlock(loop);
}
