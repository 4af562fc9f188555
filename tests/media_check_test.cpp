// Damaged media never reach the library's loaders: each rule of the checks
// as a crafted file, beside a valid twin that loads.
#include "assets.h"
#include "crafted_media.h"
#include "media_check.h"
#include "media_writer.h"
#include "support.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct CheckCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loadable;
};

static BmpFields bmp(std::function<void(BmpFields&)> change = nullptr) {
    BmpFields s;
    if (change) {
        change(s);
    }
    return s;
}

static BmpFields rle(int bits, std::vector<uint8_t> runs) {
    BmpFields s;
    s.bits = uint16_t(bits);
    s.compression = bits == 8 ? 1 : 2;
    s.rle = std::move(runs);
    return s;
}

static std::vector<CheckCase> bmp_cases() {
    const int w = 6, h = 4;
    return {
        {"24-bit", build_bmp(bmp()), true},
        {"signature BX", build_bmp(bmp([](BmpFields& s) { s.signature[1] = 'X'; })), false},
        {"OS/2 header", build_bmp(bmp([](BmpFields& s) { s.info_size = 12; })), true},
        {"V5 header size", build_bmp(bmp([](BmpFields& s) { s.info_size = 124; })), false},
        {"width 0", build_bmp(bmp([](BmpFields& s) { s.w = 0; })), false},
        {"width 4096", build_bmp(bmp([](BmpFields& s) {
             s.w = 4096;
             s.h = 1;
         })),
         true},
        {"width 4097", build_bmp(bmp([](BmpFields& s) {
             s.w = 4097;
             s.h = 1;
         })),
         false},
        {"height 0", build_bmp(bmp([](BmpFields& s) { s.h = 0; })), false},
        {"top-down height", build_bmp(bmp([](BmpFields& s) { s.h = -4; })), false},
        {"2 planes", build_bmp(bmp([](BmpFields& s) { s.planes = 2; })), false},
        {"1-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 1; })), true},
        {"4-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 4; })), true},
        {"8-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 8; })), true},
        {"16-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 16; })), true},
        {"32-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 32; })), true},
        {"2-bit", build_bmp(bmp([](BmpFields& s) { s.bits = 2; })), false},
        {"bitfields", build_bmp(bmp([](BmpFields& s) {
             s.bits = 16;
             s.compression = 3;
         })),
         false},
        {"24-bit RLE8", build_bmp(bmp([](BmpFields& s) { s.compression = 1; })), false},
        {"pixels cut short", build_bmp(bmp([](BmpFields& s) { s.trim = 1; })), false},
        {"offset past the end", build_bmp(bmp([](BmpFields& s) { s.offset_change = 1000; })),
         false},
        {"offset inside the headers", build_bmp(bmp([](BmpFields& s) { s.offset_change = -4; })),
         false},
        {"8-bit, 16 colours", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 16;
         })),
         true},
        {"8-bit, gap of 300 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 300;
             s.colours_used = 0;
         })),
         false},
        {"palette gap not whole entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.offset_change = 2;
         })),
         false},
        {"colours used disagrees with the gap", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 16;
             s.colours_used = 200;
         })),
         false},
        {"RLE8 rows", build_bmp(rle(8, rle_rows(w, h, false))), true},
        {"RLE4 rows", build_bmp(rle(4, rle_rows(w, h, true))), true},
        {"RLE8 run past the row", build_bmp(rle(8, {7, 1, 0, 1})), false},
        {"RLE4 run past the row", build_bmp(rle(4, {7, 0x12, 0, 1})), false},
        {"RLE8 literal run", build_bmp(rle(8, {0, 3, 1, 2, 3, 0, 0, 1})), true},
        {"RLE8 literal past the row", build_bmp(rle(8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1})),
         false},
        {"RLE8 literal past the file", build_bmp(rle(8, {0, 6, 1, 2})), false},
        {"RLE4 literal run", build_bmp(rle(4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1})), true},
        {"RLE8 delta inside", build_bmp(rle(8, {0, 2, 2, 3, 4, 9, 0, 1})), true},
        {"RLE8 delta above the top", build_bmp(rle(8, {0, 2, 0, 4, 0, 1})), false},
        {"RLE8 delta past the right", build_bmp(rle(8, {0, 2, 7, 0, 0, 1})), false},
        {"RLE8 run above the top", build_bmp(rle(8, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1})), false},
        {"RLE8 without an end", build_bmp(rle(8, {6, 1, 0, 0})), false},
    };
}

static WavFields wav(std::function<void(WavFields&)> change = nullptr) {
    WavFields s;
    if (change) {
        change(s);
    }
    return s;
}

static std::vector<CheckCase> wav_cases() {
    const WavChunk even_list{"LIST", {1, 2, 3, 4}};
    const WavChunk odd_list{"LIST", {1, 2, 3}};
    return {
        {"16-bit mono", build_wav(wav()), true},
        {"8-bit stereo", build_wav(wav([](WavFields& s) {
             s.bits = 8;
             s.channels = 2;
         })),
         true},
        {"not RIFF", build_wav(wav([](WavFields& s) { s.riff = "RIFX"; })), false},
        {"not WAVE", build_wav(wav([](WavFields& s) { s.wave = "AVI "; })), false},
        {"fmt of 14 bytes", build_wav(wav([](WavFields& s) { s.fmt_len = 14; })), false},
        {"fmt of 18 bytes", build_wav(wav([](WavFields& s) { s.fmt_len = 18; })), true},
        {"data before fmt", build_wav(wav([](WavFields& s) { s.data_first = true; })), false},
        {"no fmt", build_wav(wav([](WavFields& s) { s.no_fmt = true; })), false},
        {"float samples", build_wav(wav([](WavFields& s) {
             s.format = 3;
             s.bits = 32;
         })),
         false},
        {"3 channels", build_wav(wav([](WavFields& s) { s.channels = 3; })), false},
        {"24-bit", build_wav(wav([](WavFields& s) { s.bits = 24; })), false},
        {"rate 0", build_wav(wav([](WavFields& s) { s.rate = 0; })), false},
        {"rate 500000", build_wav(wav([](WavFields& s) { s.rate = 500000; })), false},
        {"block align wrong", build_wav(wav([](WavFields& s) { s.block_align = 4; })), false},
        {"data longer than the file", build_wav(wav([](WavFields& s) { s.data_len = 0x7ffffff0; })),
         false},
        {"no data frames", build_wav(wav([](WavFields& s) { s.frames = 0; })), false},
        {"RIFF longer than the file", build_wav(wav([](WavFields& s) { s.riff_len_change = 10; })),
         false},
        {"even chunk before fmt", build_wav(wav([&](WavFields& s) { s.before_fmt = {even_list}; })),
         true},
        {"odd chunk, padded, before data",
         build_wav(wav([&](WavFields& s) { s.between = {odd_list}; })), false},
        {"odd chunk after data", build_wav(wav([&](WavFields& s) { s.after_data = {odd_list}; })),
         true},
        {"odd chunk, padded, then another", build_wav(wav([&](WavFields& s) {
             s.after_data = {odd_list, even_list};
         })),
         false},
        {"bytes after the RIFF",
         [&] {
             std::vector<uint8_t> b = build_wav(wav());
             const std::vector<uint8_t> more = build_wav(wav());
             b.insert(b.end(), more.begin() + 12, more.end());
             return b;
         }(),
         false},
        {"odd data at the end", build_wav(wav([](WavFields& s) {
             s.bits = 8;
             s.frames = 51;
         })),
         true},
        {"odd data, unpadded, then a chunk", build_wav(wav([&](WavFields& s) {
             s.bits = 8;
             s.frames = 51;
             s.after_data = {even_list};
         })),
         false},
    };
}

TEST(MediaCheck, BmpRules) {
    for (const CheckCase& c : bmp_cases()) {
        EXPECT_EQ(bmp_is_loadable(c.bytes.data(), c.bytes.size()), c.loadable) << c.name;
    }
}

TEST(MediaCheck, WavRules) {
    for (const CheckCase& c : wav_cases()) {
        EXPECT_EQ(wav_is_loadable(c.bytes.data(), c.bytes.size()), c.loadable) << c.name;
    }
}

// Every file that passes is one the library's loader really reads.
TEST(MediaCheck, FilesThatPassLoadInTheLibrary) {
    start_library_without_display();
    char tmpl[] = "/tmp/paddleball-check-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const CheckCase& c : bmp_cases()) {
        if (c.loadable) {
            const std::string path = dir + "/x.bmp";
            ASSERT_TRUE(write_file(path, c.bytes));
            BITMAP* b = load_bmp(path.c_str(), default_palette);
            EXPECT_NE(b, nullptr) << c.name;
            if (b) {
                destroy_bitmap(b);
            }
        }
    }
    for (const CheckCase& c : wav_cases()) {
        if (c.loadable) {
            const std::string path = dir + "/x.wav";
            ASSERT_TRUE(write_file(path, c.bytes));
            SAMPLE* s = load_sample(path.c_str());
            EXPECT_NE(s, nullptr) << c.name;
            if (s) {
                destroy_sample(s);
            }
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// In the game, a file that fails is a file that can't be loaded: its text,
// status 0. A valid twin loads, and the next (missing) file speaks instead.
TEST(MediaCheck, TheGameTreatsARejectedFileAsMissing) {
    WorkingMediaDir media;
    struct Row {
        CheckCase c;
        const char* path;
        const char* own_text;
        const char* next_text;
    };
    const CheckCase bmp_bad = bmp_cases()[1], bmp_good = bmp_cases()[0];
    const CheckCase wav_bad = wav_cases()[14], wav_good = wav_cases()[0];
    const Row rows[] = {
        {bmp_bad, "sprites/ball.bmp", "nie mogę załadować obrazka Ball!",
         "nie mogę załadować obrazka Player !"},
        {bmp_good, "sprites/ball.bmp", "", "nie mogę załadować obrazka Player !"},
        {wav_bad, "music/mortal.wav", "nie mogę załadować dzwieku Mortal !",
         "nie mogę załadować dzwieku Applause !"},
        {wav_good, "music/mortal.wav", "", "nie mogę załadować dzwieku Applause !"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c.name);
        std::system("rm -f sprites/* backgrounds/* music/* sound/*");
        if (std::string(r.path).rfind("music", 0) == 0) {
            for (const char* p : {"sprites/ball.bmp", "sprites/padle.bmp", "sprites/padle2.bmp",
                                  "backgrounds/bg.bmp"}) {
                media.add(p);
            }
        }
        ASSERT_TRUE(write_file(r.path, r.c.bytes));
        const ChildResult res = run_in_child(load_assets_and_stop);
        EXPECT_EQ(res.exit_status, 0);
        EXPECT_EQ(res.err, std::string(r.c.loadable ? r.next_text : r.own_text) + "\n");
    }
}
