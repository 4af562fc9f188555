// The library's sound settings for a quick hit cue, and holding the sounds
// while the game is held.
#include "sound_setup.h"

#include <allegro.h>

static const int ALSA_PERIOD_FRAMES = 512;
static const int ALSA_PERIODS = 3;

static void set_unless_given(const char* name, int value) {
    if (get_config_int("sound", name, 0) <= 0) {
        set_config_int("sound", name, value);
    }
}

void set_sound_buffering() {
    set_unless_given("alsa_fragsize", ALSA_PERIOD_FRAMES);
    set_unless_given("alsa_numfrags", ALSA_PERIODS);
}

// The library plays at most DIGI_VOICES sounds at once; voice_stop keeps a
// voice and its place in the sample, voice_start goes on from there.
static bool held[DIGI_VOICES];

void hold_sounds() {
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
        held[voice] = voice_check(voice) != nullptr && voice_get_position(voice) >= 0;
        if (held[voice]) {
            voice_stop(voice);
        }
    }
}

void release_held_sounds() {
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
        if (held[voice]) {
            voice_start(voice);
            held[voice] = false;
        }
    }
}
