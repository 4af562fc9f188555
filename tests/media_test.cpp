// The game's own media: what the generator writes is what is committed, and
// it is what the game needs.
#include "media_writer.h"
#include "support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

// Runs the media generator into a scratch directory and compares its output byte for byte with the
// committed files, then measures those files. Pictures are judged as load_bmp hands them over, by
// size and by which pixels hold the mask colour. Sounds go two ways: read_wav decodes them by hand
// into a Pcm, whose peak and rms give the loudness limits, and load_sample shows that the library
// takes them. The paths below are relative both to the repository and to the generator's output
// directory.
static const char* MEDIA[] = {"sprites/ball.bmp",
                              "sprites/padle.bmp",
                              "sprites/padle2.bmp",
                              "backgrounds/bg.bmp",
                              "music/mortal.wav",
                              "sound/applause.wav",
                              "sound/vizi.wav",
                              "sprites/title.bmp",
                              "sound/menu_move.wav",
                              "sound/menu_choose.wav",
                              "sound/menu_back.wav",
                              "sound/menu_refuse.wav",
                              "packaging/icons/paddleball-64.png",
                              "packaging/icons/paddleball-256.png",
                              "src/platform/x11/window_icon.inc"};

static std::string repo(const std::string& rel) {
    return std::string(REPO_DIR) + "/" + rel;
}

TEST(Media, CommittedFilesAreWhatTheGeneratorWrites) {
    char tmpl[] = "/tmp/paddleball-media-XXXXXX";
    const std::string out = mkdtemp(tmpl);
    ASSERT_EQ(std::system((std::string(MAKE_MEDIA) + " " + out).c_str()), 0);
    for (const char* rel : MEDIA) {
        const std::vector<uint8_t> fresh = read_file(out + "/" + rel);
        // Checked apart from the comparison, since two empty reads would be equal and pass.
        EXPECT_FALSE(fresh.empty()) << rel;
        EXPECT_TRUE(fresh == read_file(repo(rel)))
            << rel << " differs from the generator's output: run the media target";
    }
    std::system(("rm -rf '" + out + "'").c_str());
}

TEST(Media, PicturesLoadAtTheSizesTheRulesAssume) {
    start_library_without_display();
    struct Row {
        const char* path;
        int w, h;
    };
    for (const Row& r : {Row{"sprites/ball.bmp", 15, 15}, Row{"sprites/padle.bmp", 20, 80},
                         Row{"sprites/padle2.bmp", 20, 80}, Row{"backgrounds/bg.bmp", 640, 480}}) {
        BITMAP* b = load_bmp(repo(r.path).c_str(), default_palette);
        ASSERT_NE(b, nullptr) << r.path;
        EXPECT_EQ(b->w, r.w) << r.path;
        EXPECT_EQ(b->h, r.h) << r.path;
        destroy_bitmap(b);
    }
}

TEST(Media, MaskWhereTheFillMustShow) {
    start_library_without_display();
    BITMAP* ball = load_bmp(repo("sprites/ball.bmp").c_str(), default_palette);
    ASSERT_NE(ball, nullptr);
    const int mask = bitmap_mask_color(ball);
    // The ball is 15 by 15, so 0 and 14 are its first and last column and row: the loop covers the
    // four corners. Another size needs other numbers here, as getpixel gives -1 outside the
    // bitmap.
    for (int c : {0, 14}) {
        EXPECT_EQ(getpixel(ball, c, 0), mask);
        EXPECT_EQ(getpixel(ball, c, 14), mask);
    }
    EXPECT_NE(getpixel(ball, 7, 7), mask);
    EXPECT_NE(getpixel(ball, 7, 0), mask) << "round: the edge midpoints are ball";
    destroy_bitmap(ball);

    BITMAP* bg = load_bmp(repo("backgrounds/bg.bmp").c_str(), default_palette);
    ASSERT_NE(bg, nullptr);
    // Behind the three texts of the top row the grey fill shows.
    for (int x0 : {20, 300, 550}) {
        for (int y = 20; y < 28; ++y) {
            for (int x = x0; x < x0 + 64; ++x) {
                ASSERT_EQ(getpixel(bg, x, y), mask) << x << "," << y;
            }
        }
    }
    EXPECT_NE(getpixel(bg, 320, 240), mask) << "the field itself is drawn";
    destroy_bitmap(bg);
}

// seconds() divides the sample count by the rate, which is a duration only for one channel: 22050
// samples at 22050 make 1.0, but stereo would count double.
struct Pcm {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
    double seconds() const { return double(samples.size()) / rate; }
    int peak() const {
        int p = 0;
        for (int16_t s : samples) {
            p = std::max(p, std::abs(int(s)));
        }
        return p;
    }
    double rms() const {
        double sum = 0;
        for (int16_t s : samples) {
            // Summed as doubles, because two full-scale squares of 2^30 already overflow an int.
            // With no samples the mean is 0/0, a NaN, and the comparisons in the tests then fail.
            sum += double(s) * s;
        }
        return std::sqrt(sum / double(samples.size()));
    }
};

// The generator writes the plain 44-byte header layout.
static Pcm read_wav(const std::string& path) {
    const std::vector<uint8_t> b = read_file(path);
    Pcm p;
    auto u16 = [&](size_t at) { return int(uint8_t(b[at])) | int(uint8_t(b[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // Eight bytes cover both the WAVE mark and the name of the next chunk, so this also shows that
    // fmt comes first. The fixed offsets below rely on that, and on data following a 16-byte fmt
    // chunk.
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1) << "PCM";
    p.channels = u16(22);
    p.rate = int(u32(24));
    p.bits = u16(34);
    // The data size is in bytes and a sample takes two; bits is only stored here, and the format
    // test checks that it is 16.
    const uint32_t n = u32(40) / 2;
    for (uint32_t i = 0; i < n; ++i) {
        p.samples.push_back(int16_t(u16(44 + 2 * i)));
    }
    return p;
}

TEST(Media, SoundsHaveTheirFormatLengthAndHeadroom) {
    struct Row {
        const char* path;
        double min_s, max_s;
    };
    for (const Row& r :
         {Row{"music/mortal.wav", 15, 60}, Row{"sound/applause.wav", 1, 5},
          Row{"sound/vizi.wav", 0.03, 0.3}, Row{"sound/menu_move.wav", 0.01, 0.05},
          Row{"sound/menu_choose.wav", 0.05, 0.3}, Row{"sound/menu_back.wav", 0.05, 0.3},
          Row{"sound/menu_refuse.wav", 0.1, 0.4}}) {
        const Pcm p = read_wav(repo(r.path));
        EXPECT_EQ(p.channels, 1) << r.path;
        EXPECT_EQ(p.bits, 16) << r.path;
        EXPECT_EQ(p.rate, 22050) << r.path;
        EXPECT_GE(p.seconds(), r.min_s) << r.path;
        EXPECT_LE(p.seconds(), r.max_s) << r.path;
        EXPECT_LT(p.peak(), 32767 * 95 / 100) << r.path << " comes close to clipping";
        EXPECT_GT(p.peak(), 32767 / 2) << r.path << " is too quiet";
    }
}

TEST(Media, MusicLoopsWithoutAClickAndSitsUnderTheCues) {
    const Pcm music = read_wav(repo("music/mortal.wav"));
    std::vector<int> steps;
    for (size_t i = 1; i < music.samples.size(); ++i) {
        steps.push_back(std::abs(music.samples[i] - music.samples[i - 1]));
    }
    std::sort(steps.begin(), steps.end());
    // The step that nine tenths of the others do not exceed: of 1000 sorted steps, index 900. The
    // limit thus comes from the music itself, and its few sharpest attacks do not loosen it.
    const int typical = steps[steps.size() * 9 / 10];
    const int wrap = std::abs(music.samples.front() - music.samples.back());
    EXPECT_LE(wrap, typical) << "the jump where the loop joins";

    // The music plays at volume 125, the cues at 255.
    const double music_level = music.rms() * 125 / 255;
    // Cues at 255 count with their full rms, while the music is scaled down: an rms of 5100 counts
    // as 2500.
    EXPECT_LT(music_level, read_wav(repo("sound/vizi.wav")).rms());
    EXPECT_LT(music_level, read_wav(repo("sound/applause.wav")).rms());
}

// The tick under every move of the lit item is heard often: it stays
// softer than the hit, which the player hears over the music.
TEST(Media, TheMenusTickIsSofterThanTheHit) {
    // rms is a mean over each file's own length, so the tick does not pass merely for being
    // shorter.
    EXPECT_LT(read_wav(repo("sound/menu_move.wav")).rms(), read_wav(repo("sound/vizi.wav")).rms());
}

// The title's picture sits above the menu's panel: it fits there, and the
// pitch shows around its letters.
TEST(Media, TheTitleFitsAboveTheMenuWithThePitchAroundIt) {
    start_library_without_display();
    BITMAP* t = load_bmp(repo("sprites/title.bmp").c_str(), default_palette);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->w, 600);
    EXPECT_LE(t->h, 100);
    const int mask = bitmap_mask_color(t);
    for (int x : {0, t->w - 1}) {
        for (int y : {0, t->h - 1}) {
            EXPECT_EQ(getpixel(t, x, y), mask) << x << "," << y;
        }
    }
    int drawn = 0;
    for (int y = 0; y < t->h; ++y) {
        for (int x = 0; x < t->w; ++x) {
            drawn += getpixel(t, x, y) != mask;
        }
    }
    // At the full 600 by 100, the count would have to lie between 15000 and 45000.
    EXPECT_GT(drawn, t->w * t->h / 4) << "the letters are drawn";
    EXPECT_LT(drawn, t->w * t->h * 3 / 4) << "and the pitch shows between them";
    destroy_bitmap(t);
}

TEST(Media, SoundsLoadInTheLibrary) {
    start_library_without_display();
    for (const char* rel :
         {"music/mortal.wav", "sound/applause.wav", "sound/vizi.wav", "sound/menu_move.wav",
          "sound/menu_choose.wav", "sound/menu_back.wav", "sound/menu_refuse.wav"}) {
        SAMPLE* s = load_sample(repo(rel).c_str());
        ASSERT_NE(s, nullptr) << rel;
        EXPECT_EQ(s->bits, 16);
        EXPECT_EQ(s->freq, 22050);
        destroy_sample(s);
    }
}

// An 8-bit picture must load as the same 16-bit pixels as its 24-bit twin:
// black, the mask colour and colours one step apart, where the library's
// 6-bit palette could round them apart.
TEST(Media, EightBitPicturesLoadAsTheir24BitTwins) {
    start_library_without_display();
    Image image = make_image(64, 30, Rgb{0, 0, 0});
    unsigned seed = 99;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same picture on each run. The
        // value is taken from bit 16 up, since the low bits of such a generator repeat after a few
        // steps.
        seed = seed * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>((seed >> 16) % 40);
        // v runs from 0 to 39: 0 is black, 1 the mask colour (255, 0, 255), 2 gives (13, 14, 253)
        // and 3 gives (19, 20, 252), so blue moves by single steps. The largest, 39 * 6 + 2 = 236,
        // still fits a byte.
        image.pixels[i] = v < 2 ? Rgb{uint8_t(255 * v), 0, uint8_t(255 * v)}
                                : Rgb{uint8_t(v * 6 + 1), uint8_t(v * 6 + 2), uint8_t(255 - v)};
    }
    char tmpl[] = "/tmp/paddleball-bmp8-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(write_file(dir + "/24.bmp", bmp_bytes(image)));
    ASSERT_TRUE(write_file(dir + "/8.bmp", bmp8_bytes(image)));
    BITMAP* full = load_bmp((dir + "/24.bmp").c_str(), default_palette);
    BITMAP* eight = load_bmp((dir + "/8.bmp").c_str(), default_palette);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(eight, nullptr);
    int masked = 0;
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) {
            ASSERT_EQ(getpixel(full, x, y), getpixel(eight, x, y)) << x << "," << y;
            masked += getpixel(eight, x, y) == bitmap_mask_color(eight);
        }
    }
    // Without a masked pixel in the picture, the loop would have passed without trying that
    // colour.
    EXPECT_GT(masked, 0);
    destroy_bitmap(full);
    destroy_bitmap(eight);
    std::system(("rm -rf '" + dir + "'").c_str());

    Image many = make_image(16, 16, Rgb{0, 0, 0});
    // i ends at 255, so the 256 reds are all different and none of the colours is the mask, whose
    // green is 0.
    for (size_t i = 0; i < many.pixels.size(); ++i) {
        many.pixels[i] = Rgb{uint8_t(i), 1, 2};
    }
    EXPECT_TRUE(bmp8_bytes(many).empty()) << "256 colours and the mask do not fit";
}
