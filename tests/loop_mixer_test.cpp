// The game's mixer for the looping voice against the library's own mixer:
// the same voice, mixed alone by each, gives the same samples and the same
// positions, block after block, through loops, ends and changes of volume,
// pan and pitch, at each of the library's three qualities.
#include "loop_mixer.h"
#include "support.h"

#include <allegro/platform/aintunix.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Both mixers are given this one output rate. A voice at 22050 Hz therefore moves half a source
// frame for each frame mixed, and one at 44100 moves a whole frame.
const int RATE = 44100;
const int BLOCK = 128; // frames, as the cues' stream mixes them

// The library's mixer wants its system driver's mutexes, which the
// display-less system has not: the Unix ones.
void start_library_mixer() {
    // The order matters: the library must be up before system_driver can be patched, and the mutex
    // functions must be in place before _mixer_init, which creates a mutex.
    start_library_without_display();
    system_driver->create_mutex = _unix_create_mutex;
    system_driver->destroy_mutex = _unix_destroy_mutex;
    system_driver->lock_mutex = _unix_lock_mutex;
    system_driver->unlock_mutex = _unix_unlock_mutex;
    int voices = 8;
    // The size counts single samples, two to a stereo frame, hence BLOCK * 2. ASSERT_EQ can only
    // stand in a function returning void.
    ASSERT_EQ(_mixer_init(BLOCK * 2, RATE, TRUE, TRUE, &voices), 0);
}

// The seed fixes the noise, so a failing row fails the same way on every run. The casts keep the
// low 8 or 16 bits, which covers the full range of the library's unsigned samples. Stereo values
// are interleaved. The caller destroys the sample.
SAMPLE* noise(int bits, bool stereo, int frames, unsigned seed) {
    SAMPLE* s = create_sample(bits, stereo ? 1 : 0, 22050, frames);
    std::mt19937 random(seed);
    const int values = frames * (stereo ? 2 : 1);
    for (int i = 0; i < values; ++i) {
        if (bits == 8) {
            static_cast<unsigned char*>(s->data)[i] = static_cast<unsigned char>(random());
        } else {
            static_cast<unsigned short*>(s->data)[i] = static_cast<unsigned short>(random());
        }
    }
    return s;
}

// A change takes effect before its block is mixed: at_block 12 means after 12 * 128 = 1536 output
// frames.
struct Change {
    int at_block;
    int vol, pan, freq; // as the library holds them: 0-255, 0-255, Hz
};

struct Row {
    const char* name;
    int bits;
    bool stereo;
    int frames;
    int loop_start, loop_end; // -1: the whole sample
    int playmode;
    int vol, pan, freq;
    std::vector<Change> changes;
};

// PHYS_VOICE holds these values with 12 fraction bits, so 255 becomes 1044480. A frequency must
// stay below 524288 Hz to fit a 32-bit int after the shift.
void set_phys(PHYS_VOICE& p, int vol, int pan, int freq) {
    p.vol = vol << 12;
    p.pan = pan << 12;
    p.freq = freq << 12;
}

} // namespace

TEST(LoopMixer, TheSameSamplesAndPositionsAsTheLibrarysMixer) {
    start_library_mixer();
    const Row rows[] = {
        {"the game's music: 16-bit mono at half the rate, looped, centred",
         16,
         false,
         3000,
         -1,
         -1,
         PLAYMODE_LOOP,
         125,
         127,
         22050,
         {{12, 62, 127, 22050}, {25, 0, 127, 22050}, {30, 125, 127, 22050}}},
        {"8-bit mono, a loop inside the sample",
         8,
         false,
         2000,
         500,
         1500,
         PLAYMODE_LOOP,
         200,
         90,
         30000,
         {{15, 200, 255, 30000}}},
        {"16-bit stereo, panned hard left then right",
         16,
         true,
         2500,
         -1,
         -1,
         PLAYMODE_LOOP,
         255,
         0,
         44100,
         {{10, 255, 255, 44100}, {20, 255, 127, 11025}}},
        {"8-bit stereo at an odd pitch",
         8,
         true,
         1700,
         -1,
         -1,
         PLAYMODE_LOOP,
         180,
         200,
         33333,
         {{18, 180, 200, 17000}}},
        {"not looped: it ends, and the position says so",
         16,
         false,
         1500,
         -1,
         -1,
         PLAYMODE_PLAY,
         255,
         127,
         22050,
         {}},
        {"looping no more: it plays to the end",
         16,
         false,
         2000,
         -1,
         -1,
         PLAYMODE_LOOP,
         255,
         127,
         44100,
         {{8, 255, 127, 44100}}},
        {"backwards, looped",
         16,
         false,
         2000,
         100,
         1900,
         PLAYMODE_LOOP | PLAYMODE_BACKWARD,
         255,
         127,
         22050,
         {}},
        {"ping-pong",
         16,
         false,
         1500,
         200,
         1200,
         PLAYMODE_LOOP | PLAYMODE_BIDIR,
         255,
         127,
         44100,
         {}},
        {"silent for a while (volume 0): moved on unheard",
         16,
         false,
         2000,
         -1,
         -1,
         PLAYMODE_LOOP,
         255,
         127,
         22050,
         {{5, 0, 127, 22050}, {17, 255, 127, 22050}}},
    };
    for (int quality = 0; quality <= 2; ++quality) {
        set_mixer_quality(quality);
        // Starting the seeds again gives each row the same noise at all three qualities.
        unsigned seed = 1;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", quality " + std::to_string(quality));
            SAMPLE* s = noise(r.bits, r.stereo, r.frames, seed++);
            if (r.loop_start >= 0) {
                s->loop_start = static_cast<unsigned long>(r.loop_start);
                s->loop_end = static_cast<unsigned long>(r.loop_end);
            }
            // This is a reference into the library's own voice table, so what is written here
            // reaches its mixer. Clearing it drops what the row before left behind.
            PHYS_VOICE& theirs = _phys_voice[0];
            theirs = PHYS_VOICE{};
            set_phys(theirs, r.vol, r.pan, r.freq);
            theirs.playmode = r.playmode;
            // A separate copy, taken once volume, pan, pitch and playmode are set, so both mixers
            // start from equal values.
            PHYS_VOICE ours = theirs;
            _mixer_init_voice(0, s);
            _mixer_loop_voice(0, r.playmode);
            if (r.playmode & PLAYMODE_BACKWARD) {
                // A backward voice has to begin at the end. In the backward row that is frame
                // 1999, beyond the loop end at 1900, so the way into the loop is compared too.
                _mixer_set_position(0, r.frames - 1);
            }
            _mixer_start_voice(0);
            LoopVoice mine;
            loop_voice_init(mine, s, ours, RATE, quality);
            if (r.playmode & PLAYMODE_BACKWARD) {
                loop_voice_set_position(mine, r.frames - 1);
            }
            loop_voice_start(mine);

            std::vector<int16_t> lib(BLOCK * 2), game(BLOCK * 2);
            std::vector<int32_t> sums(BLOCK * 2);
            bool looping = true;
            // 40 blocks are 5120 output frames. The row that is not looped uses up its 1500 frames
            // at half speed in about 3000, near block 23, so the blocks after its end are compared
            // as well.
            for (int block = 0; block < 40; ++block) {
                for (const Change& c : r.changes) {
                    if (c.at_block == block) {
                        // The fields come first because the library's calls below work from
                        // _phys_voice; its volume call takes in the pan as well.
                        for (PHYS_VOICE* p : {&theirs, &ours}) {
                            set_phys(*p, c.vol, c.pan, c.freq);
                        }
                        _mixer_set_volume(0, c.vol);
                        _mixer_set_frequency(0, c.freq);
                        loop_voice_volume_changed(mine, ours, quality);
                        loop_voice_pitch_changed(mine, ours, RATE);
                    }
                }
                // The row is picked by the start of its name, so renaming it would quietly skip
                // this step. At one source frame per output frame, block 8 begins at frame 1024 of
                // 2000, and the sound runs out in block 15.
                if (std::string(r.name).find("looping no more") == 0 && block == 8 && looping) {
                    theirs.playmode = ours.playmode = PLAYMODE_PLAY;
                    _mixer_loop_voice(0, PLAYMODE_PLAY);
                    loop_voice_pitch_changed(mine, ours, RATE);
                    looping = false;
                }
                // TRUE asks for signed output, to match int16_t. Only voice 0 was started, so the
                // block holds that voice alone.
                _mix_some_samples(reinterpret_cast<uintptr_t>(lib.data()), 0, TRUE);
                // Cleared for each block, so nothing from the block before can enter this one. The
                // mix below counts frames, the conversion to 16 bits counts single values.
                std::fill(sums.begin(), sums.end(), 0);
                loop_voice_mix(mine, ours, sums.data(), BLOCK, quality);
                mix_sums_to_16(sums.data(), game.data(), BLOCK * 2);
                for (int i = 0; i < BLOCK * 2; ++i) {
                    // There is no tolerance: rounding has to agree to the last bit.
                    ASSERT_EQ(game[i], lib[i]) << "block " << block << ", sample " << i;
                }
                // While the volume is 0 the samples cannot show where a voice is, so only this
                // check catches a position that drifts.
                ASSERT_EQ(loop_voice_position(mine), _mixer_get_position(0)) << "block " << block;
            }
            // The voice lets go of the sample before its memory is freed.
            _mixer_release_voice(0);
            destroy_sample(s);
        }
    }
    // The quality is global to the library, so the loop's last value is set again explicitly for
    // tests that run later in this process.
    set_mixer_quality(2);
}
