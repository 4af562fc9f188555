// The game's digital sound driver: the library's mixer writing to the sound
// server through its asynchronous client API. Everything that touches the
// server runs on the client's threaded main loop; the main thread only
// takes the loop's lock to start, stop and hold.
#include "pulse_digi.h"

#include "sound_link.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <chrono>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

static const int DIGI_GAME = AL_ID('P', 'B', 'P', 'A');
static const int RATE = 44100;
static const int CHANNELS = 2;
static const int MIX_FRAMES = 128;            // one call of the library's mixer, 2.9 ms
static const int TARGET_LATENCY_FRAMES = 768; // the whole way to the speaker, 17 ms
static const int RECONNECT_INTERVAL_MS = 200;
static const int CONNECT_WAIT_MS = 1000; // at start-up, for a server to answer or refuse
static const int REALTIME_PRIORITY = 10;
static const int MAX_VOICES = 64; // the library's own mixer limits
static const int DEFAULT_VOICES = 8;

static pa_threaded_mainloop* loop = nullptr;
static pa_context* context = nullptr;
static pa_stream* stream = nullptr;
static pa_time_event* retry_timer = nullptr;
static SoundLink server_link;    // guarded by the loop's lock
static bool mixer_ready = false; // the library's mixer is set up
static bool realtime_asked = false;
static std::vector<int16_t> block(MIX_FRAMES* CHANNELS);

static int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static const size_t BLOCK_BYTES = MIX_FRAMES * CHANNELS * sizeof(int16_t);

static void mix_block() {
    if (mixer_ready) {
        _mix_some_samples(reinterpret_cast<uintptr_t>(block.data()), 0, TRUE);
    } else {
        std::fill(block.begin(), block.end(), 0);
    }
}

// Where the system grants it (RLIMIT_RTPRIO, or the right to change
// priorities), the thread that feeds the server runs ahead of the rest of
// the desktop; elsewhere it stays at normal priority.
static void ask_for_realtime_once() {
    if (realtime_asked) {
        return;
    }
    realtime_asked = true;
    sched_param param{};
    param.sched_priority = REALTIME_PRIORITY;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) {
        return;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        param.sched_priority = static_cast<int>(limit.rlim_cur);
        pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    }
}

// The server asks for nbytes more: whole blocks, the last one may go a
// little past what was asked, which the server takes as buffer.
static void feed(pa_stream* s, size_t nbytes) {
    if (!link_writes(server_link)) {
        return;
    }
    for (size_t done = 0; done < nbytes; done += BLOCK_BYTES) {
        mix_block();
        pa_stream_write(s, block.data(), BLOCK_BYTES, nullptr, 0, PA_SEEK_RELATIVE);
    }
}

static void on_write(pa_stream* s, size_t nbytes, void*) {
    ask_for_realtime_once();
    feed(s, nbytes);
}

static void arm_retry();

static void drop_connection() {
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
}

static void connection_lost() {
    link_lost(server_link, now_ns());
    drop_connection();
    arm_retry();
    pa_threaded_mainloop_signal(loop, 0);
}

static void on_stream_state(pa_stream* s, void*) {
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        link_connected(server_link);
        pa_threaded_mainloop_signal(loop, 0);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        connection_lost();
        break;
    default:
        break;
    }
}

static void open_stream() {
    const pa_sample_spec format{PA_SAMPLE_S16NE, RATE, CHANNELS};
    stream = pa_stream_new(context, "paddleball", &format, nullptr);
    if (!stream) {
        connection_lost();
        return;
    }
    pa_stream_set_state_callback(stream, on_stream_state, nullptr);
    pa_stream_set_write_callback(stream, on_write, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(TARGET_LATENCY_FRAMES * CHANNELS * sizeof(int16_t));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(BLOCK_BYTES);
    attr.fragsize = static_cast<uint32_t>(-1);
    // ADJUST_LATENCY: tlength is the whole way to the speaker, the server's
    // own buffer included.
    const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | (server_link.held ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        connection_lost();
    }
}

static void on_context_state(pa_context* c, void*) {
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        open_stream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        connection_lost();
        break;
    default:
        break;
    }
}

static void connect_to_server() {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "paddleball");
    if (!context) {
        return;
    }
    pa_context_set_state_callback(context, on_context_state, nullptr);
    // Never start a server of the game's own: the desktop's is the one.
    // A refused connection may already have been reported, and dropped,
    // through the state callback.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && context) {
        connection_lost();
    }
}

// Every 200 ms while the server is away: the mixer catches up with real
// time, and a new connection is tried once the last one has failed.
static void on_retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    const int64_t blocks = link_blocks_to_skip(server_link, now_ns(), RATE, MIX_FRAMES);
    for (int64_t i = 0; i < blocks; ++i) {
        mix_block();
    }
    if (server_link.connected) {
        return;
    }
    if (!context) {
        connect_to_server();
    }
    arm_retry();
}

static void arm_retry() {
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), RECONNECT_INTERVAL_MS * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (retry_timer) {
        api->time_restart(retry_timer, &when);
    } else {
        retry_timer = api->time_new(api, &when, on_retry, nullptr);
    }
}

static void stop_client() {
    if (!loop) {
        return;
    }
    pa_threaded_mainloop_lock(loop);
    mixer_ready = false;
    if (retry_timer) {
        pa_threaded_mainloop_get_api(loop)->time_free(retry_timer);
        retry_timer = nullptr;
    }
    drop_connection();
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    server_link = SoundLink{};
}

// Detection is a real connection: the server is there and takes a stream.
static int game_detect(int input) {
    if (input) {
        return FALSE;
    }
    loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0) {
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        return FALSE;
    }
    pa_threaded_mainloop_lock(loop);
    connect_to_server();
    bool failed = context == nullptr;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CONNECT_WAIT_MS);
    while (!failed && !server_link.connected && std::chrono::steady_clock::now() < until) {
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
        failed = context == nullptr; // a failed connection has been dropped
    }
    const bool connected = server_link.connected;
    pa_threaded_mainloop_unlock(loop);
    if (!connected) {
        stop_client();
        return FALSE;
    }
    return TRUE;
}

static int game_init(int input, int voices);
static void game_exit(int input);

static int game_buffer_size() {
    return MIX_FRAMES;
}

static DIGI_DRIVER game_driver = {DIGI_GAME,
                                  "",
                                  "",
                                  "Sound server (paddleball)",
                                  0,
                                  0,
                                  MAX_VOICES,
                                  DEFAULT_VOICES,
                                  game_detect,
                                  game_init,
                                  game_exit,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  game_buffer_size,
                                  _mixer_init_voice,
                                  _mixer_release_voice,
                                  _mixer_start_voice,
                                  _mixer_stop_voice,
                                  _mixer_loop_voice,
                                  _mixer_get_position,
                                  _mixer_set_position,
                                  _mixer_get_volume,
                                  _mixer_set_volume,
                                  _mixer_ramp_volume,
                                  _mixer_stop_volume_ramp,
                                  _mixer_get_frequency,
                                  _mixer_set_frequency,
                                  _mixer_sweep_frequency,
                                  _mixer_stop_frequency_sweep,
                                  _mixer_get_pan,
                                  _mixer_set_pan,
                                  _mixer_sweep_pan,
                                  _mixer_stop_pan_sweep,
                                  _mixer_set_echo,
                                  _mixer_set_tremolo,
                                  _mixer_set_vibrato,
                                  0,
                                  0,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};

static int game_init(int input, int voices) {
    if (input || !loop) {
        return -1;
    }
    game_driver.voices = voices;
    // The mixer's buffer counts samples of both channels.
    if (_mixer_init(MIX_FRAMES * CHANNELS, RATE, TRUE, TRUE, &game_driver.voices) != 0) {
        stop_client();
        return -1;
    }
    pa_threaded_mainloop_lock(loop);
    mixer_ready = true;
    pa_threaded_mainloop_unlock(loop);
    return 0;
}

static void game_exit(int input) {
    if (input) {
        return;
    }
    stop_client();
    _mixer_exit();
}

void register_game_sound_driver() {
    // Priority: tried before the library's own drivers.
    _unix_register_digi_driver(DIGI_GAME, &game_driver, TRUE, TRUE);
}

void hold_game_sound_output(bool held) {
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
