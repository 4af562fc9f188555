#pragma once

// The game's client of the desktop's sound server (PulseAudio, or PipeWire
// through its PulseAudio service): one connection and a few playback
// streams on it, each fed from the client library's own thread by a mixing
// function of its own, and kept going whatever the server does to them. A
// stream the server kills (a volume control's "kill", its only sink gone)
// is opened again on the same connection; a connection that fails is made
// again; meanwhile each mixer keeps the pace of real time with its output
// thrown away, so the sound comes back where it would have been. Nothing
// here knows the game library: the sound comes from the mixing functions
// it is started with.
#include <cstdint>

inline constexpr int SERVER_RATE = 44100;
inline constexpr int SERVER_CHANNELS = 2;
inline constexpr int MAX_SERVER_STREAMS = 2;

// Fills one block of its stream's block_frames interleaved stereo frames.
// Called on the client's thread only.
using MixBlock = void (*)(int16_t* block);

// One stream: its name on the server, its mixer, and how much it keeps
// between the mix and the speaker (the whole way, the server's own buffer
// included). A stream whose start is below its ceiling learns: each time
// the server reports that it ran dry, it doubles, up to the ceiling. A
// stream that rewinds keeps the server's timing up to date, for
// drop_queued.
struct StreamKind {
    const char* name;
    MixBlock mix;
    int block_frames;
    int start_latency_frames;
    int max_latency_frames;
    bool rewinds;
};

// Connects and opens every stream, waiting up to connect_wait_ms for the
// server to take them all. False, with nothing left running, when no
// server answers or not every stream is taken in that time.
bool start_server_client(const StreamKind* kinds, int count, int connect_wait_ms);

// The connection and the client's thread gone. Safe when not started.
void stop_server_client();

// While the game is held every stream is corked (the server plays nothing
// of it and keeps what it had), nothing is written and the client's thread
// sleeps.
void hold_server_output(bool held);

// For the owner of a mixer whose state the main thread changes: the
// client's thread is kept out between the two (the loop's lock). Not on
// the client's thread.
void lock_server_client();
void unlock_server_client();

// From the stream's mixer, on the client's thread: it has nothing to play,
// and the stream is corked until stream_wanted (the server asks for
// nothing meanwhile, and the client's thread sleeps). From the main thread,
// with the client locked: it has something again; what waited on the
// server, silence, is thrown away, so that the sound starts at once.
void stream_idle(int index);
void stream_wanted(int index);

// With the client locked: what stream `index` has queued and not yet
// played is thrown away, so that the next thing heard is mixed from now;
// returns how many frames were thrown away, by which the stream's mixer is
// to go back. 0 when it plays nothing now.
int64_t drop_queued(int index);
