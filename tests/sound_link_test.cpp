#include "sound_link.h"

#include <gtest/gtest.h>

static const int64_t MS = 1000000;
static const int RATE = 44100;
static const int BLOCK = 256; // 5.805 ms at 44100 Hz

TEST(SoundLink, WritesOnlyWhileConnectedAndNotHeld) {
    SoundLink link;
    EXPECT_FALSE(link_writes(link)) << "nothing before the server answers";
    link_connected(link);
    EXPECT_TRUE(link_writes(link));
    link_hold(link, true, 10 * MS);
    EXPECT_FALSE(link_writes(link)) << "the held game writes nothing";
    link_hold(link, false, 20 * MS);
    EXPECT_TRUE(link_writes(link));
    link_lost(link, 30 * MS);
    EXPECT_FALSE(link_writes(link));
    link_connected(link);
    EXPECT_TRUE(link_writes(link)) << "a new connection writes again";
}

TEST(SoundLink, WhileAwayTheMixerKeepsThePaceOfRealTime) {
    struct Row {
        const char* name;
        int64_t lost_at_ms;
        std::vector<int64_t> asked_at_ms; // when the mixer is asked to catch up
        int64_t blocks;                   // blocks run in all
    };
    const Row rows[] = {
        // 1 s away is 44100 frames: 172 whole blocks, the rest on account.
        {"one second in one go", 1000, {2000}, 172},
        // Asked every 200 ms, the remainders add up to the same blocks.
        {"one second in steps", 1000, {1200, 1400, 1600, 1800, 2000}, 172},
        {"less than a block", 1000, {1005}, 0},
        {"asked before it was lost", 1000, {900}, 0},
    };
    for (const Row& r : rows) {
        SoundLink link;
        link_connected(link);
        link_lost(link, r.lost_at_ms * MS);
        int64_t blocks = 0;
        for (int64_t t : r.asked_at_ms) {
            blocks += link_blocks_to_skip(link, t * MS, RATE, BLOCK);
        }
        EXPECT_EQ(blocks, r.blocks) << r.name;
    }
}

TEST(SoundLink, TheTimeHeldOrConnectedIsNotPlayedThrough) {
    SoundLink link;
    link_connected(link);
    link_lost(link, 0);
    link_hold(link, true, 100 * MS);
    EXPECT_EQ(link_blocks_to_skip(link, 500 * MS, RATE, BLOCK), 0) << "held";
    link_hold(link, false, 1000 * MS);
    // From the end of the hold on, not from the loss: 1 s is 172 blocks.
    EXPECT_EQ(link_blocks_to_skip(link, 2000 * MS, RATE, BLOCK), 172);
    link_connected(link);
    EXPECT_EQ(link_blocks_to_skip(link, 5000 * MS, RATE, BLOCK), 0) << "the server plays it";
    // A second loss starts a new account.
    link_lost(link, 6000 * MS);
    EXPECT_EQ(link_blocks_to_skip(link, 7000 * MS, RATE, BLOCK), 172);
}
