// Sound cues: one play_sample call each, with the volumes, pan and pitch the
// game is mixed for. The music sits under the cues (125 against 255).
#include "cues.h"

static const int PAN_CENTRE = 127;
static const int PITCH_UNCHANGED = 1000;
static const int PITCH_OCTAVE_UP = 2000; // the applause runs at twice its rate
static const int MUSIC_VOLUME = 125;
static const int CUE_VOLUME = 255;
static const int POINT_PAUSE_MS = 50;

// The player's volumes, in steps of a tenth of the game's mix (the front
// end's settings); the default game never changes them.
static const int FULL_STEPS = 10;
static int music_steps = FULL_STEPS, effect_steps = FULL_STEPS;

static int music_volume() {
    return MUSIC_VOLUME * music_steps / FULL_STEPS;
}

static int cue_volume() {
    return CUE_VOLUME * effect_steps / FULL_STEPS;
}

void set_cue_volumes(const GameAssets& assets, int music, int effects) {
    music_steps = music;
    effect_steps = effects;
    // The music already playing follows at once; the cues from their next.
    adjust_sample(assets.music, music_volume(), PAN_CENTRE, PITCH_UNCHANGED, 1);
}

void play_music_cue(const GameAssets& assets) {
    play_sample(assets.music, music_volume(), PAN_CENTRE, PITCH_UNCHANGED, 1);
}

void play_point_cue(const GameAssets& assets) {
    play_sample(assets.applause, cue_volume(), PAN_CENTRE, PITCH_OCTAVE_UP, 0);
}

void play_hit_cue(const GameAssets& assets) {
    play_sample(assets.hit, cue_volume(), PAN_CENTRE, PITCH_UNCHANGED, 0);
}

void play_menu_cue(SAMPLE* sample) {
    if (sample && cue_volume() > 0) {
        play_sample(sample, cue_volume(), PAN_CENTRE, PITCH_UNCHANGED, 0);
    }
}

void stop_menu_cue(SAMPLE* sample) {
    if (sample) {
        stop_sample(sample);
    }
}

void pause_after_point() {
    // The timer keeps counting through the rest, so the ticks that fall due
    // meanwhile are caught up right after it.
    rest(POINT_PAUSE_MS);
}
