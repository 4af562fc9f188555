// Pictures and sounds as players make them, in the tools they make them
// with: each common layout passes the check and loads right, pixel for pixel
// and sample for sample against the tool's own decode of the same file. The
// layouts the library itself misreads or refuses do not pass.
#include "media_check.h"
#include "media_reference.h"
#include "media_writer.h"
#include "support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One layout to try: a shell command that makes the file, one that decodes it with the same tool,
// and the verdict expected of the check. The sound rows build their command at run time, so make
// is a string, while decode is always a literal.
struct ToolFile {
    const char* name;
    std::string make;   // writes OUT from SRC
    const char* decode; // writes the tool's decode of OUT to RAW
    bool passes;        // the check lets it through
};

// Gives each test a scratch folder of its own, removed afterwards with the files the tools wrote.
class ToolMedia : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        start_library_without_display();
        char tmpl[] = "/tmp/paddleball-tools-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The command with SRC, OUT and RAW put in, run quietly.
    bool run(std::string command, const std::string& src, const std::string& out) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"SRC", src},
                                         {"OUT", out},
                                         {"RAW", dir + "/decoded.raw"}}) {
            // Replaces each occurrence and searches from the start again, so a value must not
            // contain its own key or the loop would not end.
            for (size_t at; (at = command.find(key)) != std::string::npos;) {
                command.replace(at, key.size(), value);
            }
        }
        // The parentheses make the redirection cover a whole chain such as a && b, not just its
        // last command. A tool that is missing or fails gives false.
        return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }
};

// Writes the tools' source picture, 13 x 7 (an odd width, so rows are
// padded), every pixel a different colour.
std::vector<uint8_t> source_picture() {
    const int w = 13, h = 7;
    // A binary PPM: a short text header, then three bytes a pixel from the top row down with no
    // padding. In a 24-bit BMP the same row of 13 pixels takes 39 bytes and is padded to 40.
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The casts wrap at 256: the last pixel, x 12 and y 6, gives 258, 258 and 832, stored
            // as 2, 2 and 64.
            ppm.insert(ppm.end(), {uint8_t(x * 19 + y * 5), uint8_t(y * 37 + x * 3),
                                   uint8_t(x * y * 11 + 40)});
        }
    }
    return ppm;
}

// 1001 frames of a tone (an odd count, so 8-bit mono data needs its pad),
// as raw signed 16-bit and unsigned 8-bit samples.
std::vector<uint8_t> source_sound(int bits) {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 1001; ++i) {
        const double v = std::sin(i * 0.05);
        if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128, so the tone stays between 28 and
            // 228.
            raw.push_back(uint8_t(128 + int(100 * v)));
        } else {
            const int16_t s = int16_t(12000 * v);
            // Low byte first, the order that the s16le input of ffmpeg expects.
            raw.push_back(uint8_t(s & 0xff));
            raw.push_back(uint8_t((s >> 8) & 0xff));
        }
    }
    return raw;
}

} // namespace

// Each file is judged three ways: by the check, by the tool's own decode and by the library's
// loader. The check must agree with whether the loader gets the picture right.
TEST_F(ToolMedia, PicturesFromImageMagickAndFfmpeg) {
    // Asked first, so a missing tool gives one clear message instead of a failure in the first
    // row.
    ASSERT_TRUE(run("convert -version && ffmpeg -version", "", ""))
        << "ImageMagick's convert and ffmpeg are needed: ./test.sh installs them";
    const std::string src = dir + "/source.ppm";
    ASSERT_TRUE(write_file(src, source_picture()));
    // Both decoders write plain 8-bit RGB triples, so the comparison below is the same for either
    // tool.
    const char* im_decode = "convert OUT -depth 8 rgb:RAW";
    const char* ff_decode =
        "ffmpeg -nostdin -loglevel error -y -i OUT -f rawvideo -pix_fmt rgb24 RAW";
    // The 200-colour picture appears twice: with -compress none it must pass, and without it
    // ImageMagick writes RLE8, which must be refused.
    const ToolFile files[] = {
        {"ImageMagick BMP3 24-bit", "convert SRC -type truecolor BMP3:OUT", im_decode, true},
        {"ImageMagick BMP2 24-bit (OS/2)", "convert SRC -type truecolor BMP2:OUT", im_decode, true},
        {"ImageMagick BMP3 16 colours", "convert SRC -colors 16 BMP3:OUT", im_decode, true},
        {"ImageMagick BMP2 16 colours", "convert SRC -colors 16 BMP2:OUT", im_decode, true},
        {"ImageMagick BMP3 200 colours", "convert SRC -colors 200 -compress none BMP3:OUT",
         im_decode, true},
        {"ImageMagick BMP3 black and white", "convert SRC -monochrome BMP3:OUT", im_decode, true},
        {"ffmpeg bgr24", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt bgr24 OUT", ff_decode,
         true},
        {"ffmpeg bgra", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt bgra OUT", ff_decode,
         true},
        {"ffmpeg rgb565le", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt rgb565le OUT",
         ff_decode, true},
        {"ffmpeg rgb555le", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt rgb555le OUT",
         ff_decode, true},
        {"ffmpeg pal8", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt pal8 OUT", ff_decode,
         true},
        {"ffmpeg rgb8", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt rgb8 OUT", ff_decode,
         true},
        {"ffmpeg gray", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt gray OUT", ff_decode,
         true},
        {"ffmpeg monob", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt monob OUT", ff_decode,
         true},
        // Masks the loader does not decode, and RLE8 runs one pixel longer
        // than the odd width, which it misreads.
        {"ffmpeg rgb444le", "ffmpeg -nostdin -loglevel error -y -i SRC -pix_fmt rgb444le OUT",
         ff_decode, false},
        {"ImageMagick BMP3 RLE8", "convert SRC -colors 200 BMP3:OUT", im_decode, false},
    };
    const int conversion = get_color_conversion();
    // Makes load_bmp keep the depth of the file instead of converting to the 16 bits set at the
    // start, which would lose precision before the comparison. The mode is global, so the old one
    // is put back at the end.
    set_color_conversion(COLORCONV_NONE);
    for (const ToolFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string out = dir + "/picture.bmp";
        ASSERT_TRUE(run(f.make, src, out));
        ASSERT_TRUE(run(f.decode, src, out));
        const std::vector<uint8_t> bytes = read_file(out), rgb = read_file(dir + "/decoded.raw");
        EXPECT_EQ(media_file_is_loadable(out.c_str(), MediaKind::bmp), f.passes);
        // The file's own layout gives the precision of each channel; the
        // tool's decode gives the colours.
        ReferenceImage want;
        ASSERT_TRUE(decode_bmp_reference(bytes, want));
        // Three bytes for each pixel, 13 x 7 x 3 = 273 in all. The loop below relies on this when
        // it indexes rgb.
        ASSERT_EQ(rgb.size(), want.pixels.size() * 3);
        for (size_t i = 0; i < want.pixels.size(); ++i) {
            // Each pixel now has a colour from the tool, so each one takes part in the comparison,
            // whatever the reference decoder made of it.
            want.pixels[i].defined = true;
            want.pixels[i].r = rgb[3 * i];
            want.pixels[i].g = rgb[3 * i + 1];
            want.pixels[i].b = rgb[3 * i + 2];
        }
        PALETTE palette;
        BITMAP* b = load_bmp(out.c_str(), palette);
        // A picture that does not load counts as a difference: that fails a row that should pass
        // and satisfies one that should be refused.
        const std::string difference = b ? image_difference(b, palette, want) : "not loaded";
        if (f.passes) {
            EXPECT_EQ(difference, "");
        } else {
            // Keeps the check from being too strict: a layout it refuses must be one that the
            // library really gets wrong.
            EXPECT_NE(difference, "") << "the library reads it right: the check could pass it";
        }
        if (b) {
            destroy_bitmap(b);
        }
    }
    set_color_conversion(conversion);
}

// The same idea for sounds, except that a refused file must not load at all; loading it wrongly is
// not enough here.
TEST_F(ToolMedia, SoundsFromSoxAndFfmpeg) {
    ASSERT_TRUE(run("sox --version && ffmpeg -version", "", ""))
        << "sox and ffmpeg are needed: ./test.sh installs them";
    const std::string src16 = dir + "/source16.raw", src8 = dir + "/source8.raw";
    ASSERT_TRUE(write_file(src16, source_sound(16)));
    ASSERT_TRUE(write_file(src8, source_sound(8)));
    // sox keeps the file's own sample format when it writes raw data, so one command serves all
    // its rows. ffmpeg has to be told the format, hence one command for 16 bits and one for 8.
    const char* sox_decode = "sox OUT -t raw RAW";
    const char* ff_decode16 = "ffmpeg -nostdin -loglevel error -y -i OUT -f s16le RAW";
    const char* ff_decode8 = "ffmpeg -nostdin -loglevel error -y -i OUT -f u8 RAW";
    // Raw files have no header, so the rate, sample type and channels of the source are spelled
    // out before its name. What a row appends comes after the input and so describes the output
    // file.
    const std::string s16 = "sox -t raw -r 22050 -e signed -b 16 -c 1 " + src16;
    const std::string s8 = "sox -t raw -r 22050 -e unsigned -b 8 -c 1 " + src8;
    const std::string f16 =
        "ffmpeg -nostdin -loglevel error -y -f s16le -ar 22050 -ac 1 -i " + src16;
    const std::string f8 = "ffmpeg -nostdin -loglevel error -y -f u8 -ar 22050 -ac 1 -i " + src8;
    const ToolFile files[] = {
        {"sox 16-bit mono", s16 + " OUT", sox_decode, true},
        {"sox 16-bit stereo", s16 + " -c 2 OUT", sox_decode, true},
        {"sox 16-bit mono at 44100 Hz", s16 + " -r 44100 OUT", sox_decode, true},
        {"sox 8-bit mono, odd length", s8 + " OUT", sox_decode, true},
        {"sox 8-bit stereo", s8 + " -c 2 OUT", sox_decode, true},
        {"ffmpeg 16-bit mono, LIST before the data", f16 + " OUT", ff_decode16, true},
        {"ffmpeg 16-bit stereo", f16 + " -ac 2 OUT", ff_decode16, true},
        {"ffmpeg 16-bit with a title", f16 + " -metadata title=Odd OUT", ff_decode16, true},
        {"ffmpeg 8-bit mono, odd length", f8 + " -c:a pcm_u8 OUT", ff_decode8, true},
        {"ffmpeg 8-bit, bit-exact", f8 + " -c:a pcm_u8 -bitexact OUT", ff_decode8, true},
        // Formats the library refuses.
        {"sox 24-bit", s16 + " -b 24 OUT", sox_decode, false},
        {"ffmpeg float", f16 + " -c:a pcm_f32le OUT", ff_decode16, false},
        {"ffmpeg 3 channels", f16 + " -ac 3 OUT", ff_decode16, false},
    };
    for (const ToolFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string out = dir + "/sound.wav";
        // The source is left empty because its path is already part of the command. The decode
        // reads the finished file, not the source, so a row that resamples to 44100 Hz or doubles
        // the channels is compared with what the file really holds.
        ASSERT_TRUE(run(f.make, "", out));
        ASSERT_TRUE(run(f.decode, "", out));
        EXPECT_EQ(media_file_is_loadable(out.c_str(), MediaKind::wav), f.passes);
        SAMPLE* s = load_sample(out.c_str());
        if (!f.passes) {
            EXPECT_EQ(s, nullptr) << "the library reads it: the check could pass it";
        } else {
            ReferenceSound want;
            ASSERT_TRUE(decode_wav_reference(read_file(out), want));
            // The reference decoder supplies the layout, such as rate, bits and channels; the
            // samples come from the tool, so a mistake in the decoder's own samples cannot hide
            // one in the library.
            want.data = read_file(dir + "/decoded.raw");
            EXPECT_EQ(s ? sound_difference(s, want) : "not loaded", "");
        }
        if (s) {
            destroy_sample(s);
        }
    }
}
