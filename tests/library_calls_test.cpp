// What the cues and the orderly shutdown ask of the library, call by call:
// the library's functions are wrapped at link time (-Wl,--wrap) by
// recorders, so the test sees every argument and the order.
#include "cues.h"
#include "quit.h"
#include "show.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// Shared by all the recorders below, which have the library's signatures and so cannot be handed a
// place to write to. Each test clears it before the calls it checks.
static std::vector<std::string> calls;
static GameAssets fake{};

// Turns a handle back into a readable name by comparing addresses with those in fake, so fake must
// be filled before the code under test runs. The two arrays run in parallel: a new handle needs
// its name at the same position. A pointer found nowhere gives "?", which fails the comparison in
// the test.
static std::string name_of(const void* p) {
    const void* const handles[] = {fake.buffer,     fake.ball,  fake.paddle1,  fake.paddle2,
                                   fake.background, fake.music, fake.applause, fake.hit};
    const char* const names[] = {"buffer",     "ball",  "paddle1",  "paddle2",
                                 "background", "music", "applause", "hit"};
    for (size_t i = 0; i < std::size(handles); ++i) {
        if (handles[i] == p) {
            return names[i];
        }
    }
    return "?";
}

static void record(const std::string& call) {
    calls.push_back(call);
}

extern "C" {
// With --wrap, the linker sends calls of play_sample here, which works only while the name is
// exactly __wrap_ plus the library's name; hence the extern "C" around these functions. Nothing is
// played.
int __wrap_play_sample(const SAMPLE* s, int vol, int pan, int freq, int loop) {
    std::ostringstream out;
    out << "play_sample " << name_of(s) << " " << vol << " " << pan << " " << freq << " " << loop;
    record(out.str());
    return 0;
}
// Returns at once, so the pause is checked without the test waiting for it.
void __wrap_rest(unsigned int ms) {
    record("rest " + std::to_string(ms));
}
void __wrap_remove_int(void (*)()) {
    record("remove_int");
}
void __wrap_destroy_bitmap(BITMAP* b) {
    record("destroy_bitmap " + name_of(b));
}
void __wrap_stop_sample(const SAMPLE* s) {
    record("stop_sample " + name_of(s));
}
void __wrap_destroy_sample(SAMPLE* s) {
    record("destroy_sample " + name_of(s));
}
void __wrap_allegro_exit() {
    record("allegro_exit");
}
}

// Distinct handles that are never used as what they say they are.
static char storage[8];
// Gives each handle the address of its own byte, so that name_of can tell them apart. They may be
// compared but not read through, which holds because the recorders replace the library functions
// that would do so. Fields not set here stay zero from the braces.
static GameAssets fake_assets() {
    GameAssets a{};
    a.buffer = reinterpret_cast<BITMAP*>(&storage[0]);
    a.ball = reinterpret_cast<BITMAP*>(&storage[1]);
    a.paddle1 = reinterpret_cast<BITMAP*>(&storage[2]);
    a.paddle2 = reinterpret_cast<BITMAP*>(&storage[3]);
    a.background = reinterpret_cast<BITMAP*>(&storage[4]);
    a.music = reinterpret_cast<SAMPLE*>(&storage[5]);
    a.applause = reinterpret_cast<SAMPLE*>(&storage[6]);
    a.hit = reinterpret_cast<SAMPLE*>(&storage[7]);
    return a;
}

TEST(LibraryCalls, EachCueIsOnePlaySampleWithItsVolumePanAndPitch) {
    fake = fake_assets();
    calls.clear();
    play_music_cue(fake);
    play_point_cue(fake);
    play_hit_cue(fake);
    pause_after_point();
    // Comparing the whole list checks the arguments, the order and that no further call was
    // recorded. A pitch of 1000 is the sample's own speed, so 2000 plays it twice as fast.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "play_sample music 125 127 1000 1",    // under the cues, looped
                         "play_sample applause 255 127 2000 0", // an octave up
                         "play_sample hit 255 127 1000 0",
                         "rest 50", // the pause after a point
                     }));
}

// By the arcade rules a hit rises a semitone for each step of the ball's
// speed and comes from its paddle's side, a point from the side that
// missed; by the classic rules (no voice), or with the show off, every cue
// is exactly the one above.
TEST(LibraryCalls, AnArcadeCueSaysItsSpeedAndSideUnlessTheShowIsOff) {
    fake = fake_assets();
    struct Row {
        CueVoice voice;
        bool hit;
        const char* call;
    };
    const Row rows[] = {
        {{5, 1}, true, "play_sample hit 255 64 1000 0"},
        {{6, 2}, true, "play_sample hit 255 191 1059 0"},
        {{8, 1}, true, "play_sample hit 255 64 1189 0"},
        {{12, 2}, true, "play_sample hit 255 191 1498 0"},
        {{0, 0}, true, "play_sample hit 255 127 1000 0"},       // the classic rules
        {{0, 1}, false, "play_sample applause 255 64 2000 0"},  // the left side missed
        {{0, 2}, false, "play_sample applause 255 191 2000 0"}, // the right side missed
        {{0, 0}, false, "play_sample applause 255 127 2000 0"},
    };
    for (bool show : {true, false}) {
        set_match_show(show);
        for (const Row& r : rows) {
            calls.clear();
            r.hit ? play_hit_cue(fake, r.voice) : play_point_cue(fake, r.voice);
            const std::string plain =
                r.hit ? "play_sample hit 255 127 1000 0" : "play_sample applause 255 127 2000 0";
            EXPECT_EQ(calls, std::vector<std::string>{show ? r.call : plain})
                << r.voice.speed << " " << r.voice.side << (show ? "" : " (show off)");
        }
    }
    set_match_show(true);
}

TEST(LibraryCalls, TheOrderlyShutdownReleasesEverythingInItsOrder) {
    fake = fake_assets();
    calls.clear();
    shut_down(fake);
    // The order counts as much as the calls: each sample is stopped before it is destroyed, and
    // allegro_exit comes after everything else has been released.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "remove_int",
                         "destroy_bitmap paddle1",
                         "destroy_bitmap background",
                         "destroy_bitmap ball",
                         "destroy_bitmap paddle2",
                         "destroy_bitmap buffer",
                         "stop_sample music",
                         "stop_sample applause",
                         "stop_sample hit",
                         "destroy_sample hit",
                         "destroy_sample music",
                         "destroy_sample applause",
                         "allegro_exit",
                     }));
}
