#pragma once

// Sound settings of the library's own, given in code before install_sound.
// They matter where the game's own driver (pulse_digi.h) finds no sound
// server and the library's ALSA driver plays instead.
//
// The library's ALSA driver buffers five periods of 1024 frames by default,
// about 116 ms at 44.1 kHz (measured: a hit heard 123 ms after the frame
// that shows it). Three periods of 512 frames, about 35 ms, bring that to
// 32-40 ms; the music dropped out three times in ten minutes (about
// 13 ms each). The driver writes one period each time its background loop
// calls it. Smaller periods were tried: 12 of 128 frames kept the music
// whole for ten minutes with the hit at 24 ms, but the sound died for good
// once the window had lost and regained the focus; 6 of 256 played half
// the time silent. A player's own setting in the library's configuration
// file is left as it is.
void set_sound_buffering();

// While the window is inactive every sound that plays is paused where it
// stands, as the game is, and goes on from there when the game does: the
// game falls quiet, the library's mixer has nothing to mix, and the game's
// own driver stops writing.
void hold_sounds();
void release_held_sounds();

// Before install_sound: the buffering above, the game's own driver first in
// the library's list (pulse_digi.h), and ALSA's own complaints kept off the
// terminal. After it: one line on standard error when the game is silent.
void prepare_sound();
void say_if_silent();
