// The game's digital sound driver: the library's voices on two streams of
// the sound server (pulse_client.h), fed on the client's own thread.
#include "pulse_digi.h"

#include "loop_mixer.h"
#include "pulse_client.h"
#include "realtime.h"

#include <algorithm>
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <atomic>
#include <cstring>

static const int DIGI_GAME = AL_ID('P', 'B', 'P', 'A');
static const int CONNECT_WAIT_MS = 1000; // at start-up, for a server to answer or refuse
static const int MAX_VOICES = 64;        // the library's own mixer limits
static const int DEFAULT_VOICES = 8;

// The cues' stream: the library's mixer, in blocks of 2.9 ms, 17 ms the
// whole way to the speaker to start with, so that a hit is heard about
// 14 ms after the frame that shows it. Measured on a null sink (16
// serves, 60 s of music idle and with the other core busy):
//   768 frames, blocks of 128: hit 13.5 ms median, 18.2 max, no dropout;
//   512 frames, blocks of 128: hit 5.6 ms, but 1 and 10 dropouts (the
//     server's own thread, not real-time, starved by the busy core);
//   1024 frames, blocks of 256: hit 14-19 ms, no dropout.
// The test machine, a virtual one, stops now and then for 20 to 40 ms (a
// thread at real-time priority sleeping 1 ms at a time saw gaps of 30, 36
// and 30 ms in 150 s), and no buffer under that keeps a stream whole
// there: the cues' doubles each time the server reports that it ran dry
// (steps of 5.8 ms took 5 dropouts in 300 s to reach 46 ms and still
// dropped; doubling reaches 70 ms after the second), up to 93 ms.
static const int CUE_BLOCK_FRAMES = 128;
static const int CUE_START_LATENCY_FRAMES = 768;
static const int CUE_MAX_LATENCY_FRAMES = 4096;
// With no cue playing for this long the cues' stream is corked: the server
// asks for nothing and the client's thread sleeps, instead of waking 344
// times a second to write silence. A cue wakes it; what waited is thrown
// away, so the cue is at the head of what the server plays.
static const int CUE_IDLE_BLOCKS = 70; // 200 ms
// The music's stream: the voice in loop mode, mixed by the game's own
// mixer in blocks of 46 ms with 139 ms between the mix and the speaker,
// far beyond any stall of that machine. Nothing waits on the music, and
// what it must answer at once (held, a new volume) is thrown away from
// the server and mixed again from where it was heard (drop_queued).
static const int MUSIC_BLOCK_FRAMES = 2048;
static const int MUSIC_LATENCY_FRAMES = 6144;
enum { CUE_STREAM = 0, MUSIC_STREAM = 1 };

static std::atomic<bool> mixer_ready{false}; // the library's mixer is set up

// The voices in loop mode, mixed on the music's stream, and the library's
// record of each as last told (its mixer reads _phys_voice as it mixes; the
// game's reads this copy, taken under the client's lock). Everything here
// is guarded by that lock.
struct LoopChannel {
    bool taken = false;
    unsigned taking = 0; // counts each time the voice is taken
    LoopVoice voice;
    PHYS_VOICE phys{};
};
static const SAMPLE* voice_samples[MAX_VOICES];
static LoopChannel loops[MAX_VOICES];
static unsigned takings = 0;

// Where the looping voices stood at the start of each block of the music
// lately mixed, so that the mixer can go back to what was last heard when
// the server throws the rest away.
struct Place {
    unsigned taking; // the same taking of the voice: else no place to go back to
    long pos;
    bool forward; // its way through a ping-pong loop
    bool playing;
};
struct Moment {
    int64_t frame = -1;
    Place places[MAX_VOICES];
};
static const int HISTORY = 16; // 743 ms of blocks, beyond the music's buffer
static Moment history[HISTORY];
static int history_next = 0;
static int64_t music_frames = 0; // mixed since the start

// The library hands the driver voices below the count it was given; the
// tables are indexed only after this says so all the same.
static bool is_voice(int voice) {
    return voice >= 0 && voice < MAX_VOICES;
}

static bool is_loop(int voice) {
    return is_voice(voice) && loops[voice].taken;
}

static int cue_silent_blocks = 0; // on the client's thread, and under its lock

// Whether the library's mixer has a voice playing (one in loop mode is not
// its any more).
static bool a_cue_plays() {
    for (int v = 0; v < MAX_VOICES; ++v) {
        if (!loops[v].taken && _mixer_get_position(v) >= 0) {
            return true;
        }
    }
    return false;
}

// On the client's thread, whenever the server wants a block of the cues (or
// the mixer keeps time while the server is away).
static void mix_cues(int16_t* block) {
    note_sound_thread();
    if (mixer_ready) {
        _mix_some_samples(reinterpret_cast<uintptr_t>(block), 0, TRUE);
    } else {
        std::fill(block, block + CUE_BLOCK_FRAMES * SERVER_CHANNELS, 0);
    }
    // Asked at every silent block past the count, not once at it: a stream
    // opened again after a fault asks for blocks while the count stands
    // past it, and must go to sleep too (stream_idle does nothing for a
    // stream already asleep).
    cue_silent_blocks =
        mixer_ready && a_cue_plays() ? 0 : std::min(cue_silent_blocks + 1, CUE_IDLE_BLOCKS);
    if (cue_silent_blocks == CUE_IDLE_BLOCKS) {
        stream_idle(CUE_STREAM);
    }
}

static void remember_where_the_music_is() {
    Moment& m = history[history_next];
    history_next = (history_next + 1) % HISTORY;
    m.frame = music_frames;
    for (int v = 0; v < MAX_VOICES; ++v) {
        const LoopChannel& c = loops[v];
        m.places[v] =
            Place{c.taken ? c.taking : 0, c.voice.pos, c.voice.diff >= 0, c.voice.playing};
    }
}

// The same, for the music; the client's lock is held on its thread.
static void mix_music(int16_t* block) {
    static int32_t sums[MUSIC_BLOCK_FRAMES * SERVER_CHANNELS];
    remember_where_the_music_is();
    std::memset(sums, 0, sizeof sums);
    const int quality = _sound_hq;
    for (LoopChannel& c : loops) {
        if (c.taken) {
            loop_voice_mix(c.voice, c.phys, sums, MUSIC_BLOCK_FRAMES, quality);
        }
    }
    mix_sums_to_16(sums, block, MUSIC_BLOCK_FRAMES * SERVER_CHANNELS);
    music_frames += MUSIC_BLOCK_FRAMES;
}

// The music thrown away from the server: the looping voices go back to
// where they stood `frames` ago, from the latest block that began before
// that and then on by the rest, unheard. Their volume and pitch, and
// whether each plays, are what the game last asked, not what they were
// then; a voice taken since stays where it is.
static void music_back_by(int64_t frames) {
    if (frames <= 0) {
        return;
    }
    const int64_t target = std::max<int64_t>(0, music_frames - frames);
    const Moment* from = nullptr;
    for (const Moment& m : history) {
        if (m.frame >= 0 && m.frame <= target && (!from || m.frame > from->frame)) {
            from = &m;
        }
    }
    if (!from) {
        return; // nothing that old is remembered: the music goes on from here
    }
    static int32_t unheard[MUSIC_BLOCK_FRAMES * SERVER_CHANNELS];
    for (int v = 0; v < MAX_VOICES; ++v) {
        LoopChannel& c = loops[v];
        const Place& p = from->places[v];
        if (!c.taken || p.taking != c.taking) {
            continue;
        }
        const bool playing_now = c.voice.playing;
        c.voice.pos = p.pos;
        if ((c.voice.diff >= 0) != p.forward) {
            c.voice.diff = -c.voice.diff;
            c.phys.playmode ^= PLAYMODE_BACKWARD;
        }
        c.voice.playing = p.playing;
        for (int64_t left = target - from->frame; left > 0;) {
            const int n = static_cast<int>(std::min<int64_t>(left, MUSIC_BLOCK_FRAMES));
            loop_voice_mix(c.voice, c.phys, unheard, n, _sound_hq);
            left -= n;
        }
        c.voice.playing = playing_now;
    }
    music_frames = target;
}

// A looping voice changed: what the server still holds of the music is
// thrown away, so that the change is heard at once.
static void music_changed() {
    music_back_by(drop_queued(MUSIC_STREAM));
}

// Detection is a real connection: the server is there and takes both
// streams.
static int game_detect(int input) {
    if (input) {
        return FALSE;
    }
    static const StreamKind kinds[] = {{"paddleball", mix_cues, CUE_BLOCK_FRAMES,
                                        CUE_START_LATENCY_FRAMES, CUE_MAX_LATENCY_FRAMES, false},
                                       {"paddleball music", mix_music, MUSIC_BLOCK_FRAMES,
                                        MUSIC_LATENCY_FRAMES, MUSIC_LATENCY_FRAMES, true}};
    for (LoopChannel& c : loops) {
        c = LoopChannel{};
    }
    for (Moment& m : history) {
        m.frame = -1;
    }
    music_frames = 0;
    cue_silent_blocks = 0;
    return start_server_client(kinds, 2, CONNECT_WAIT_MS) ? TRUE : FALSE;
}

// Each entry below takes a voice in loop mode to the game's mixer, and
// every other to the library's.

static void game_init_voice(int voice, const SAMPLE* sample) {
    lock_server_client();
    if (is_voice(voice)) {
        voice_samples[voice] = sample;
        loops[voice].taken = false;
    }
    unlock_server_client();
    _mixer_init_voice(voice, sample);
}

static void game_release_voice(int voice) {
    lock_server_client();
    const bool ours = is_loop(voice);
    if (is_voice(voice)) {
        loops[voice] = LoopChannel{};
    }
    unlock_server_client();
    if (!ours) {
        _mixer_release_voice(voice);
    }
}

// The voice shows that it loops only here, after init_voice: from now on
// the game's mixer plays it, from where the library's had it.
static void take_voice(int voice) {
    const int position = _mixer_get_position(voice);
    _mixer_release_voice(voice);
    LoopChannel& c = loops[voice];
    c.taken = true;
    c.taking = ++takings;
    c.phys = _phys_voice[voice];
    loop_voice_init(c.voice, voice_samples[voice], c.phys, SERVER_RATE, _sound_hq);
    if (position >= 0) {
        loop_voice_set_position(c.voice, position);
        loop_voice_start(c.voice);
    }
}

static void game_loop_voice(int voice, int playmode) {
    lock_server_client();
    if (is_voice(voice) && !is_loop(voice) && (playmode & PLAYMODE_LOOP) && voice_samples[voice]) {
        take_voice(voice);
        music_changed();
    } else if (is_loop(voice)) {
        // Looping no more, it plays to its end, still here.
        LoopChannel& c = loops[voice];
        c.phys = _phys_voice[voice];
        loop_voice_pitch_changed(c.voice, c.phys, SERVER_RATE);
        music_changed();
    } else {
        _mixer_loop_voice(voice, playmode);
    }
    unlock_server_client();
}

static void game_start_voice(int voice) {
    lock_server_client();
    if (is_loop(voice)) {
        loop_voice_start(loops[voice].voice);
        music_changed();
    } else {
        _mixer_start_voice(voice);
        cue_silent_blocks = 0;
        stream_wanted(CUE_STREAM);
    }
    unlock_server_client();
}

static void game_stop_voice(int voice) {
    lock_server_client();
    if (is_loop(voice)) {
        loops[voice].voice.playing = false;
        music_changed();
    } else {
        _mixer_stop_voice(voice);
    }
    unlock_server_client();
}

static int game_get_position(int voice) {
    lock_server_client();
    const int position =
        is_loop(voice) ? loop_voice_position(loops[voice].voice) : _mixer_get_position(voice);
    unlock_server_client();
    return position;
}

static void game_set_position(int voice, int position) {
    lock_server_client();
    if (is_loop(voice)) {
        loop_voice_set_position(loops[voice].voice, position);
        music_changed();
    } else {
        _mixer_set_position(voice, position);
    }
    unlock_server_client();
}

// Volume and pan: the library has set them in its record of the voice.
static void volume_or_pan_changed(int voice) {
    lock_server_client();
    if (is_loop(voice)) {
        LoopChannel& c = loops[voice];
        c.phys = _phys_voice[voice];
        loop_voice_volume_changed(c.voice, c.phys, _sound_hq);
        music_changed();
    } else {
        _mixer_set_volume(voice, 0); // reads the record, as _mixer_set_pan does
    }
    unlock_server_client();
}

static void game_set_volume(int voice, int) {
    volume_or_pan_changed(voice);
}

static void game_set_pan(int voice, int) {
    volume_or_pan_changed(voice);
}

static void game_set_frequency(int voice, int frequency) {
    lock_server_client();
    if (is_loop(voice)) {
        LoopChannel& c = loops[voice];
        c.phys = _phys_voice[voice];
        loop_voice_pitch_changed(c.voice, c.phys, SERVER_RATE);
        music_changed();
    } else {
        _mixer_set_frequency(voice, frequency);
    }
    unlock_server_client();
}

static int game_init(int input, int voices);
static void game_exit(int input);

static int game_buffer_size() {
    return CUE_BLOCK_FRAMES;
}

// The library's own entries for what reads or ramps its record of a voice:
// the same for a voice of either mixer (the game's follows no ramp or
// sweep; the game asks for none).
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
                                  game_init_voice,
                                  game_release_voice,
                                  game_start_voice,
                                  game_stop_voice,
                                  game_loop_voice,
                                  game_get_position,
                                  game_set_position,
                                  _mixer_get_volume,
                                  game_set_volume,
                                  _mixer_ramp_volume,
                                  _mixer_stop_volume_ramp,
                                  _mixer_get_frequency,
                                  game_set_frequency,
                                  _mixer_sweep_frequency,
                                  _mixer_stop_frequency_sweep,
                                  _mixer_get_pan,
                                  game_set_pan,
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
    if (_mixer_init(CUE_BLOCK_FRAMES * SERVER_CHANNELS, SERVER_RATE, TRUE, TRUE,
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
