#pragma once

// Sound settings of the library's own, given in code before install_sound.
//
// The library's ALSA driver buffers five periods of 1024 frames by default,
// about 116 ms at 44.1 kHz (measured: a hit heard 123 ms after the frame
// that shows it). Twelve periods of 128 frames, the same 35 ms as three of
// 512, bring that to about 24 ms, and the music stayed whole through ten
// minutes where three periods of 512 dropped it three times. The driver
// writes one period each time its background loop calls it; measured,
// periods of 256 frames played half the time silent, 128 did not.
// A player's own setting in the library's configuration file wins.
void set_sound_buffering();

// While the window is inactive every sound that plays is paused where it
// stands, as the game is, and goes on from there when the game does: the
// game falls quiet, and the library's mixer has nothing to mix.
void hold_sounds();
void release_held_sounds();
