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
// thread, which sleeps until the server asks for more. 23 ms are asked for
// the whole way to the speaker (measured on a null sink: the hit heard
// 14 ms after the frame that shows it, median; no dropout in 60 s, idle or
// with the other core busy; with 12 ms the sound fell behind under the
// sanitizer build's load). It asks for real-time scheduling where the system grants it.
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
