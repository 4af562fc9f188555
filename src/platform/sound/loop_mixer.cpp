// One voice mixed as the library mixes it: see loop_mixer.h. Every
// formula here is the library's own (mixer.c), in the same integer
// arithmetic, so that the same voice gives the same samples.
#include "loop_mixer.h"

static const int FIX_SHIFT = 8; // the library's MIX_FIX_SHIFT
static const long FIX_SCALE = 1L << FIX_SHIFT;
static const int VOLUME_LEVELS = 32; // its table of volumes at quality 0
// The library's shift for each voice's volume; only set_volume_per_voice
// changes it, and the game never calls that.
static const int VOICE_VOLUME_SCALE = 1;
static const int MAX_24 = 0x00FFFFFF;

static int clamp_to(int i, int max) {
    return i < 0 ? 0 : i > max ? max : i;
}

void loop_voice_volume_changed(LoopVoice& v, const PHYS_VOICE& phys, int quality) {
    const int vol = phys.vol >> 12;
    const int pan = phys.pan >> 12;
    int lvol = vol * (255 - pan);
    int rvol = vol * pan;
    // 255 * 255 falls short of 65535.
    lvol += lvol >> 7;
    rvol += rvol >> 7;
    v.lvol = clamp_to((lvol << 1) >> VOICE_VOLUME_SCALE, 65535);
    v.rvol = clamp_to((rvol << 1) >> VOICE_VOLUME_SCALE, 65535);
    if (quality == 0) {
        v.lvol = v.lvol * VOLUME_LEVELS / 65536;
        v.rvol = v.rvol * VOLUME_LEVELS / 65536;
    }
}

void loop_voice_pitch_changed(LoopVoice& v, const PHYS_VOICE& phys, int mix_rate) {
    v.diff = (phys.freq >> (12 - FIX_SHIFT)) / mix_rate;
    if (phys.playmode & PLAYMODE_BACKWARD) {
        v.diff = -v.diff;
    }
}

void loop_voice_init(LoopVoice& v, const SAMPLE* sample, const PHYS_VOICE& phys, int mix_rate,
                     int quality) {
    v.sample = sample;
    v.playing = false;
    v.channels = sample->stereo ? 2 : 1;
    v.bits = sample->bits;
    v.pos = 0;
    v.len = static_cast<long>(sample->len) << FIX_SHIFT;
    v.loop_start = static_cast<long>(sample->loop_start) << FIX_SHIFT;
    v.loop_end = static_cast<long>(sample->loop_end) << FIX_SHIFT;
    loop_voice_volume_changed(v, phys, quality);
    loop_voice_pitch_changed(v, phys, mix_rate);
}

void loop_voice_start(LoopVoice& v) {
    if (v.pos >= v.len) {
        v.pos = 0;
    }
    v.playing = true;
}

int loop_voice_position(const LoopVoice& v) {
    if (!v.playing || v.pos >= v.len) {
        return -1;
    }
    return static_cast<int>(v.pos >> FIX_SHIFT);
}

void loop_voice_set_position(LoopVoice& v, int position) {
    v.pos = static_cast<long>(position < 0 ? 0 : position) << FIX_SHIFT;
    if (v.pos >= v.len) {
        v.playing = false;
    }
}

// One frame's value of one channel (`c` of `channels`) at the voice's
// position, as a 24-bit signed number, for the interpolated quality: the
// sample there blended with the next (the loop's first, at the loop's end).
static int interpolated(const LoopVoice& v, int playmode, int c) {
    const long at = (v.pos >> FIX_SHIFT) * v.channels + c;
    const bool wide = v.bits != 8;
    const unsigned char* u8 = static_cast<const unsigned char*>(v.sample->data);
    const unsigned short* u16 = static_cast<const unsigned short*>(v.sample->data);
    auto value = [&](long i) { return wide ? (u16[i] << 8) - 0x800000 : (u8[i] << 16) - 0x800000; };
    const int v1 = value(at);
    int v2 = 0;
    if (v.pos >= v.len - FIX_SCALE) {
        if ((playmode & (PLAYMODE_LOOP | PLAYMODE_BIDIR)) == PLAYMODE_LOOP &&
            v.loop_start < v.loop_end && v.loop_end == v.len) {
            v2 = value((v.loop_start >> FIX_SHIFT) * v.channels + c);
        }
    } else {
        v2 = value(at + v.channels);
    }
    const int f = static_cast<int>(v.pos & (FIX_SCALE - 1));
    return ((v2 * f) + (v1 * (static_cast<int>(FIX_SCALE) - f))) >> FIX_SHIFT;
}

// The library's MULSC: a 16-bit volume applied to a 24-bit sample.
static int scaled(int a, int b) {
    return static_cast<int>((static_cast<long long>(a) * 16 * (static_cast<long long>(b) * 4096)) >>
                            32);
}

// One frame into the two sums, in the quality asked for.
static void mix_frame(const LoopVoice& v, int playmode, int quality, int32_t* acc) {
    const long at = (v.pos >> FIX_SHIFT) * v.channels;
    const long right = v.channels == 2 ? at + 1 : at;
    const unsigned char* u8 = static_cast<const unsigned char*>(v.sample->data);
    const unsigned short* u16 = static_cast<const unsigned short*>(v.sample->data);
    if (quality >= 2) {
        acc[0] += scaled(interpolated(v, playmode, 0), v.lvol);
        acc[1] += scaled(interpolated(v, playmode, v.channels == 2 ? 1 : 0), v.rvol);
    } else if (quality == 1) {
        if (v.bits == 8) {
            acc[0] += (u8[at] - 0x80) * v.lvol;
            acc[1] += (u8[right] - 0x80) * v.rvol;
        } else {
            acc[0] += ((u16[at] - 0x8000) * v.lvol) >> 8;
            acc[1] += ((u16[right] - 0x8000) * v.rvol) >> 8;
        }
    } else {
        // The library's table: ((i - 128) * 256 * level / 32) << 8.
        const int l = v.bits == 8 ? u8[at] : u16[at] >> 8;
        const int r = v.bits == 8 ? u8[right] : u16[right] >> 8;
        acc[0] += ((l - 128) * 256 * v.lvol / VOLUME_LEVELS) * 256;
        acc[1] += ((r - 128) * 256 * v.rvol / VOLUME_LEVELS) * 256;
    }
}

// A silent voice is only moved on, as the library moves it: the whole
// way at once, then brought back into its loop.
static void move_silently(LoopVoice& v, PHYS_VOICE& phys, int frames) {
    const int playmode = phys.playmode;
    v.pos += v.diff * frames;
    if (!(playmode & PLAYMODE_LOOP) || v.loop_start >= v.loop_end) {
        if (static_cast<unsigned long>(v.pos) >= static_cast<unsigned long>(v.len)) {
            v.playing = false;
        }
        return;
    }
    if (playmode & PLAYMODE_BIDIR) {
        // Reflected at the ends, as often as it takes.
        if (playmode & PLAYMODE_BACKWARD) {
            while (v.pos < v.loop_start) {
                v.diff = -v.diff;
                v.pos = (v.loop_start << 1) - v.pos;
                phys.playmode ^= PLAYMODE_BACKWARD;
                if (v.pos < v.loop_end) {
                    break;
                }
                v.diff = -v.diff;
                v.pos = ((v.loop_end - 1) << 1) - v.pos;
                phys.playmode ^= PLAYMODE_BACKWARD;
            }
        } else {
            while (v.pos >= v.loop_end) {
                v.diff = -v.diff;
                v.pos = ((v.loop_end - 1) << 1) - v.pos;
                phys.playmode ^= PLAYMODE_BACKWARD;
                if (v.pos >= v.loop_start) {
                    break;
                }
                v.diff = -v.diff;
                v.pos = (v.loop_start << 1) - v.pos;
                phys.playmode ^= PLAYMODE_BACKWARD;
            }
        }
    } else if (playmode & PLAYMODE_BACKWARD) {
        while (v.pos < v.loop_start) {
            v.pos += v.loop_end - v.loop_start;
        }
    } else {
        while (v.pos >= v.loop_end) {
            v.pos -= v.loop_end - v.loop_start;
        }
    }
}

void loop_voice_mix(LoopVoice& v, PHYS_VOICE& phys, int32_t* acc, int frames, int quality) {
    if (!v.playing || !v.sample) {
        return;
    }
    if (phys.vol <= 0 && phys.dvol <= 0) {
        move_silently(v, phys, frames);
        return;
    }
    const bool looping = (phys.playmode & PLAYMODE_LOOP) && v.loop_start < v.loop_end;
    // Which end of the loop is watched is the direction at the start of
    // the block: a ping-pong turn within it is seen at the next, as in the
    // library.
    const bool backward = phys.playmode & PLAYMODE_BACKWARD;
    const bool bidir = phys.playmode & PLAYMODE_BIDIR;
    for (int i = 0; i < frames; ++i, acc += 2) {
        mix_frame(v, phys.playmode, quality, acc);
        v.pos += v.diff;
        if (!looping) {
            // Backwards, the position wraps below zero and ends it too.
            if (static_cast<unsigned long>(v.pos) >= static_cast<unsigned long>(v.len)) {
                v.playing = false;
                return;
            }
        } else if (backward) {
            if (v.pos < v.loop_start) {
                if (bidir) {
                    v.diff = -v.diff;
                    v.pos = (v.loop_start << 1) - v.pos;
                    phys.playmode ^= PLAYMODE_BACKWARD;
                } else {
                    v.pos += v.loop_end - v.loop_start;
                }
            }
        } else if (v.pos >= v.loop_end) {
            if (bidir) {
                v.diff = -v.diff;
                v.pos = ((v.loop_end - 1) << 1) - v.pos;
                phys.playmode ^= PLAYMODE_BACKWARD;
            } else {
                v.pos -= v.loop_end - v.loop_start;
            }
        }
    }
}

void mix_sums_to_16(const int32_t* acc, int16_t* out, int samples) {
    for (int i = 0; i < samples; ++i) {
        out[i] = static_cast<int16_t>((clamp_to(acc[i] + 0x800000, MAX_24) >> 8) - 0x8000);
    }
}
