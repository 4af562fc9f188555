// The game's sound cues and the pause after a point: everything in a tick
// that reaches the sound card or the clock. The rules call these and nothing
// of the library's sound or timer API, so that a test can link a recorder in
// place of this module and see which cue came in which step.
#pragma once

#include "game.h"

// What a cue says of the match by the arcade rules: the speed a hit sent
// the ball off at (5 to 12 pixels a tick), and the side it comes from (1
// the left, 2 the right: the paddle that hit, the side that missed). By
// the classic rules none (0), and every cue sounds as it always has.
struct CueVoice {
    int speed = 0;
    int side = 0;
};

void play_music_cue(const GameAssets& assets); // looped, once before the main loop
void play_point_cue(const GameAssets& assets, CueVoice voice = {}); // the ball left the field
void play_hit_cue(const GameAssets& assets, CueVoice voice = {});   // the ball met a paddle in play
void pause_after_point(); // the 50 ms breath after a point

// The front end's sounds under its keys, at the effects' volume (none at
// 0); stopping one cuts it short.
void play_menu_cue(SAMPLE* sample);
void stop_menu_cue(SAMPLE* sample);

// The front end's volumes, 0 to 10 tenths of the game's own mix for the
// music and for the cues; the music playing changes at once.
void set_cue_volumes(const GameAssets& assets, int music, int effects);
