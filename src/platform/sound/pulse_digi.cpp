// The game's digital sound driver: the library's mixer, run by the sound
// server's client (pulse_client.h) on its own thread.
#include "pulse_digi.h"

#include "pulse_client.h"

#include <algorithm>
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

static const int DIGI_GAME = AL_ID('P', 'B', 'P', 'A');
static const int CONNECT_WAIT_MS = 1000; // at start-up, for a server to answer or refuse
static const int REALTIME_PRIORITY = 10;
static const int MAX_VOICES = 64; // the library's own mixer limits
static const int DEFAULT_VOICES = 8;

static std::atomic<bool> mixer_ready{false}; // the library's mixer is set up
static bool realtime_asked = false;          // on the client's thread only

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

// On the client's thread, whenever the server wants a block (or the mixer
// keeps time while the server is away).
static void mix_block(int16_t* block) {
    ask_for_realtime_once();
    if (mixer_ready) {
        _mix_some_samples(reinterpret_cast<uintptr_t>(block), 0, TRUE);
    } else {
        std::fill(block, block + SERVER_BLOCK_FRAMES * SERVER_CHANNELS, 0);
    }
}

// Detection is a real connection: the server is there and takes a stream.
static int game_detect(int input) {
    if (input) {
        return FALSE;
    }
    return start_server_client(mix_block, CONNECT_WAIT_MS) ? TRUE : FALSE;
}

static int game_init(int input, int voices);
static void game_exit(int input);

static int game_buffer_size() {
    return SERVER_BLOCK_FRAMES;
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
    if (input) {
        return -1;
    }
    game_driver.voices = voices;
    // The mixer's buffer counts samples of both channels.
    if (_mixer_init(SERVER_BLOCK_FRAMES * SERVER_CHANNELS, SERVER_RATE, TRUE, TRUE,
                    &game_driver.voices) != 0) {
        stop_server_client();
        return -1;
    }
    mixer_ready = true;
    return 0;
}

static void game_exit(int input) {
    if (input) {
        return;
    }
    mixer_ready = false;
    stop_server_client();
    _mixer_exit();
}

void register_game_sound_driver() {
    // Priority: tried before the library's own drivers.
    _unix_register_digi_driver(DIGI_GAME, &game_driver, TRUE, TRUE);
}

void hold_game_sound_output(bool held) {
    hold_server_output(held);
}
