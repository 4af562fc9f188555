// A stand-in for the sound server's client library, linked in its place, with
// a server the test drives. It keeps what the real library (16.1) does with
// states and references where the game's client meets it: the state
// callbacks called from inside the library's own calls, a failed object's
// callbacks that can no longer be cleared, a connection that fails its
// streams as it goes, references held by the connection on its streams.
// Every assertion the real library makes on its callers is a "misuse"
// here, recorded instead of aborting, so that a test can name it.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct FakeServer {
    bool up = true;              // answers connections
    bool sink = true;            // has somewhere to play a stream
    bool refuse_at_once = false; // a refusal comes from inside pa_context_connect
    bool links_streams = true;   // false: a new stream waits, unanswered (a session
                                 // manager that is not there)
};

FakeServer& fake_server();
void reset_fake_pulse();

// The client thread's turn: replies the server has sent are handled
// (connections and streams come up, or fail) and it asks each playing
// stream for bytes. Also happens whenever the client unlocks its loop.
void fake_pump();
// Fires every armed timer, as if their time had come.
void fake_fire_timers();

// The server kills the client's streams (a volume control's kill, the only
// sink gone), or drops its connections (the server ended).
void fake_kill_streams();
void fake_drop_connections();

// Runs action once, right before the next call of the named library
// function: a failure from inside whatever callback made that call.
void fake_before_next(const std::string& function, std::function<void()> action);
void fake_forget_pending_failures();

// What the client did with the library.
std::vector<std::string> fake_misuses();
int fake_live_contexts();
int fake_live_streams();
// Streams that are playing (ready, on a ready connection, with a write
// callback) and bytes written to them.
int fake_playing_streams();
long long fake_bytes_written();
int fake_connections_made(); // pa_context_new calls
bool fake_any_timer_armed();
// The server reports that the playing stream ran dry.
void fake_underflow();
// The playing stream of that name: its buffer as last asked for, -1 if it
// does not play, and its properties ("key=value;" each).
int fake_playing_latency_frames(const std::string& name = "paddleball");
std::string fake_playing_properties(const std::string& name = "paddleball");
// pa_stream_flush calls that flushed a playing stream.
int fake_flushes();
