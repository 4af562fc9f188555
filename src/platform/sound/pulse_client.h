#pragma once

// The game's client of the desktop's sound server (PulseAudio, or PipeWire
// through its PulseAudio service): one connection and one playback stream
// on it, fed from the client library's own thread, and kept going whatever
// the server does to them. A stream the server kills (a volume control's
// "kill", its only sink gone) is opened again on the same connection; a
// connection that fails is made again; meanwhile the mixer keeps the pace
// of real time with its output thrown away, so the music comes back where
// it would have been. Nothing here knows the game library: the sound comes
// from the mixing function it is started with.
#include <cstdint>

inline constexpr int SERVER_RATE = 44100;
inline constexpr int SERVER_CHANNELS = 2;
inline constexpr int SERVER_BLOCK_FRAMES = 128; // one call of the mixer, 2.9 ms

// Fills one block of SERVER_BLOCK_FRAMES interleaved stereo frames. Called
// on the client's thread only.
using MixBlock = void (*)(int16_t* block);

// Connects and opens the stream, waiting up to connect_wait_ms for the
// server to take it. False, with nothing left running, when no server
// answers or none takes the stream in that time.
bool start_server_client(MixBlock mix, int connect_wait_ms);

// The connection and the client's thread gone. Safe when not started.
void stop_server_client();

// While the game is held the stream is corked, nothing is written and the
// client's thread sleeps.
void hold_server_output(bool held);
