// The link to the sound server: when output is written, and how far the
// mixer runs on while nothing is written.
#include "sound_link.h"

static const int64_t NS_PER_S = 1000000000;

bool link_writes(const SoundLink& link) {
    return link.connected && !link.held;
}

void link_lost(SoundLink& link, int64_t now_ns) {
    if (link.connected) {
        link.away_mixed_until_ns = now_ns;
    }
    link.connected = false;
}

void link_connected(SoundLink& link) {
    link.connected = true;
}

void link_hold(SoundLink& link, bool held, int64_t now_ns) {
    // The time held is not played through: the account starts again when
    // the hold ends.
    if (!held && link.held) {
        link.away_mixed_until_ns = now_ns;
    }
    link.held = held;
}

int64_t link_blocks_to_skip(SoundLink& link, int64_t now_ns, int rate, int block_frames) {
    if (link.connected || link.held || now_ns <= link.away_mixed_until_ns) {
        return 0;
    }
    const int64_t block_ns = NS_PER_S * block_frames / rate;
    const int64_t blocks = (now_ns - link.away_mixed_until_ns) / block_ns;
    link.away_mixed_until_ns += blocks * block_ns;
    return blocks;
}
