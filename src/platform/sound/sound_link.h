#pragma once

#include <cstdint>

// The state of the game's link to the desktop's sound server, kept apart
// from the server's client library so that its rules can be tested alone.
//
// While the server is away the game plays on, and the mixer is kept moving
// at the pace of real time (its output thrown away), so that the music
// comes back at the point it would have reached. While the game is held the
// mixer stands still, as the game does.
struct SoundLink {
    bool connected = false;
    bool held = false;
    int64_t away_mixed_until_ns = 0; // while away: time up to which the mixer has run
};

// Whether output is written to the server now.
bool link_writes(const SoundLink& link);

// The server has gone (or could not be reached again) at now_ns.
void link_lost(SoundLink& link, int64_t now_ns);
void link_connected(SoundLink& link);
void link_hold(SoundLink& link, bool held, int64_t now_ns);

// While away: how many whole blocks of block_frames at rate the mixer must
// run (and throw away) to keep up with the time until now_ns. What is less
// than a block stays on the link's account for the next call.
int64_t link_blocks_to_skip(SoundLink& link, int64_t now_ns, int rate, int block_frames);
