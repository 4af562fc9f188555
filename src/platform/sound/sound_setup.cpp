// The library's sound settings for a quick hit cue, and holding the sounds
// while the game is held.
#include "sound_setup.h"

#include "pulse_digi.h"
#include "translation.h"

#include <allegro.h>
#include <alsa/asoundlib.h>
#include <cstdio>
#include <string>

static const int ALSA_PERIOD_FRAMES = 512;
static const int ALSA_PERIODS = 3;

void set_sound_buffering() {
    // set_config_int would end up in a file: the library writes a changed
    // configuration back to disk when it exits. An override held in memory
    // is never written, and takes only the values the player left unsaid.
    static std::string overrides;
    overrides = "[sound]\n";
    if (get_config_int("sound", "alsa_fragsize", 0) <= 0) {
        overrides += "alsa_fragsize = " + std::to_string(ALSA_PERIOD_FRAMES) + "\n";
    }
    if (get_config_int("sound", "alsa_numfrags", 0) <= 0) {
        overrides += "alsa_numfrags = " + std::to_string(ALSA_PERIODS) + "\n";
    }
    override_config_data(overrides.c_str(), static_cast<int>(overrides.size()));
}

// The library plays at most DIGI_VOICES sounds at once; voice_stop keeps a
// voice and its place in the sample, voice_start goes on from there.
static bool held[DIGI_VOICES];

// ALSA's library reports every device it could not open on standard error
// through its own handler; without a sound card that is nine lines on the
// terminal of every player. The game says it once, in its own words.
static void say_nothing(const char*, int, const char*, int, const char*, ...) {}

void prepare_sound() {
    set_sound_buffering();
    register_game_sound_driver();
    snd_lib_error_set_handler(say_nothing);
}

void say_if_silent() {
    if (digi_driver == nullptr || digi_driver->id == DIGI_NONE) {
        std::fputs(tr("paddleball: nie ma dźwięku (nie znalazłem urządzenia ani serwera dźwięku), "
                      "gram bez niego.\n"),
                   stderr);
    }
}

void hold_sounds() {
    hold_game_sound_output(true);
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
        held[voice] = voice_check(voice) != nullptr && voice_get_position(voice) >= 0;
        if (held[voice]) {
            voice_stop(voice);
        }
    }
}

void release_held_sounds() {
    hold_game_sound_output(false);
    for (int voice = 0; voice < DIGI_VOICES; ++voice) {
        if (held[voice]) {
            voice_start(voice);
            held[voice] = false;
        }
    }
}
