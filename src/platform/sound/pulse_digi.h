#pragma once

// The game's own digital sound driver for the library.
//
// The library's ALSA driver is a background function: the library's
// background thread, which wakes every 1 ms, calls it about every 10 ms and
// it writes one period each time. So a small buffer runs dry whenever that
// thread is late, and a large one is late by design; nothing reconnects to
// a sound server that restarted. This driver keeps the library's software
// mixer (play_sample, voice_stop and the rest work on the voices as ever)
// and writes its output to the desktop's sound server (PulseAudio, or
// PipeWire through its PulseAudio service) from the server client's own
// thread, which sleeps until the server asks for more. 17 ms are asked for
// the whole way to the speaker, mixed 2.9 ms at a time. Measured on a null
// sink (16 serves, 60 s of music idle and with the other core busy):
//   768 frames, blocks of 128: hit 13.5 ms median, 18.2 max, no dropout;
//   512 frames, blocks of 128: hit 5.6 ms, but 1 and 10 dropouts (the
//     server's own thread, not real-time, starved by the busy core);
//   1024 frames, blocks of 256: hit 14-19 ms, no dropout.
// When the server goes away the game plays on, the mixer keeps the pace of
// real time, and the driver reconnects every 200 ms.
//
// The extension point: _unix_register_digi_driver, the library's list of
// digital drivers that install_sound(DIGI_AUTODETECT, ...) tries in order,
// as the library's ALSA plugin registers itself. Where no server answers,
// autodetection goes on to the library's own drivers and at last the silent
// one; a player's own digi_card in the library's configuration wins.

// After allegro_init, before install_sound.
void register_game_sound_driver();

// While the game is held nothing is written and the client's thread sleeps.
void hold_game_sound_output(bool held);
