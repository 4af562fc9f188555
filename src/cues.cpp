// Sound cues: one play_sample call each, with the volumes, pan and pitch the
// game is mixed for. The music sits under the cues (125 against 255).
#include "cues.h"

#include "show.h"

static const int PAN_CENTRE = 127;
static const int PITCH_UNCHANGED = 1000;
static const int PITCH_OCTAVE_UP = 2000; // the applause runs at twice its rate
static const int MUSIC_VOLUME = 125;
static const int CUE_VOLUME = 255;
static const int POINT_PAUSE_MS = 50;
// A hit one semitone higher for each step of the ball's speed above the
// serve's 5 (2^(n/12), in the library's thousandths), up to the rules'
// ceiling of 12.
static const int SPEED_PITCH[8] = {1000, 1059, 1122, 1189, 1260, 1335, 1414, 1498};
static const int SLOWEST = 5;
// Well to either side, not hard: a cue from one side still reaches both ears.
static const int PAN_LEFT = 64, PAN_RIGHT = 191;

static int pan_of(CueVoice voice) {
    if (!match_show() || voice.side == 0) {
        return PAN_CENTRE;
    }
    return voice.side == 1 ? PAN_LEFT : PAN_RIGHT;
}

static int pitch_of(CueVoice voice, int unchanged) {
    if (!match_show() || voice.speed < SLOWEST) {
        return unchanged;
    }
    const int step = voice.speed - SLOWEST < 7 ? voice.speed - SLOWEST : 7;
    return unchanged * SPEED_PITCH[step] / 1000;
}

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

void play_point_cue(const GameAssets& assets, CueVoice voice) {
    play_sample(assets.applause, cue_volume(), pan_of(voice), PITCH_OCTAVE_UP, 0);
}

void play_hit_cue(const GameAssets& assets, CueVoice voice) {
    play_sample(assets.hit, cue_volume(), pan_of(voice), pitch_of(voice, PITCH_UNCHANGED), 0);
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
