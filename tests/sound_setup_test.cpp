// The sound buffering the game asks of the library, and what a player's own
// configuration keeps.
#include "sound_setup.h"
#include "support.h"

#include <allegro.h>
#include <cstring>
#include <gtest/gtest.h>

// Each row loads a player's configuration, applies the game's buffering and reads back what the
// library would use: a given value stays, a missing one is filled in.
TEST(SoundSetup, AsksForThreePeriodsOf512FramesUnlessThePlayerSaysOtherwise) {
    start_library_without_display();
    struct Case {
        const char* name;
        const char* players_config;
        int fragsize, numfrags;
    } cases[] = {
        {"nothing given", "", 512, 3},
        {"period size given", "[sound]\nalsa_fragsize = 1024\n", 1024, 3},
        {"both given", "[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 4\n", 2048, 4},
    };
    for (const Case& c : cases) {
        // The library's configuration is global, so values from the row before must go first.
        override_config_data(nullptr, 0);
        set_config_data(c.players_config, static_cast<int>(std::strlen(c.players_config)));
        set_sound_buffering();
        // The fallback 0 matches no row, so a value left unset fails.
        EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), c.fragsize) << c.name;
        EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), c.numfrags) << c.name;
    }
    override_config_data(nullptr, 0);
    set_config_data("", 0);
}
