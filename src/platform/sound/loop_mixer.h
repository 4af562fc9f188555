#pragma once

// The game's own mixer for one voice of the library: the looping music,
// mixed on a stream of its own. It does for that voice exactly what the
// library's software mixer (mixer.c of Allegro 4.4) would have done: the
// same fixed-point position and step, the same volume and pan law, the
// same three qualities (the library's "quality" setting: 2, interpolated,
// by default), the loop, and the position the library reports; so the
// samples it writes are the ones the library's mix of that voice alone
// would have written. Volume, pan and pitch come from the library's own
// record of the voice (_phys_voice), as they do for its mixer. Ramps and
// sweeps, which the game never asks for, are not followed.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <cstdint>

struct LoopVoice {
    const SAMPLE* sample = nullptr;
    bool playing = false;
    int channels = 1, bits = 16;
    long pos = 0;        // fixed point (8 bits of fraction) in the sample
    long diff = 0;       // fixed-point step a frame of the output
    long len = 0;        // fixed point
    long loop_start = 0; // fixed point
    long loop_end = 0;   // fixed point
    int lvol = 0, rvol = 0;
};

// As the library's mixer takes a voice: at its start, stopped.
void loop_voice_init(LoopVoice& v, const SAMPLE* sample, const PHYS_VOICE& phys, int mix_rate,
                     int quality);
// The voice's volume and pan, or its pitch and direction, changed.
void loop_voice_volume_changed(LoopVoice& v, const PHYS_VOICE& phys, int quality);
void loop_voice_pitch_changed(LoopVoice& v, const PHYS_VOICE& phys, int mix_rate);

void loop_voice_start(LoopVoice& v);
// The library's get_position: the sample frame, or -1 once it has ended.
int loop_voice_position(const LoopVoice& v);
void loop_voice_set_position(LoopVoice& v, int position);

// Adds `frames` stereo frames of the voice to `acc` (two 24-bit sums a
// frame, as the library's mix buffer holds them) and moves it on; a voice
// that is stopped adds nothing and stays. A ping-pong loop turns the
// direction in `phys`, as the library's mixer does.
void loop_voice_mix(LoopVoice& v, PHYS_VOICE& phys, int32_t* acc, int frames, int quality);

// The sums as 16-bit signed samples, clamped as the library clamps them.
void mix_sums_to_16(const int32_t* acc, int16_t* out, int samples);
