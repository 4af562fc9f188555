// Damaged media never reach the library's loaders: each rule of the checks
// as a crafted file, beside a valid twin that loads.
#include "assets.h"
#include "crafted_media.h"
#include "media_check.h"
#include "media_reference.h"
#include "media_writer.h"
#include "support.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// One crafted file and the verdict expected for it. The name is the text of a failing expectation
// and the key for named(), which returns the first match, so it has to be unique within its table.
// The pointer outlives the table because it points to a string literal.
struct CheckCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loadable;
};

// Starts from the writer's default fields and lets the callback alter them, so a case spells out
// just its difference from the plain 24-bit file. Calling an empty std::function throws, hence the
// test before the call.
static BmpFields bmp(std::function<void(BmpFields&)> change = nullptr) {
    BmpFields s;
    if (change) {
        change(s);
    }
    return s;
}

// Fields for a compressed image whose run stream is given byte by byte. The compression code is 1
// for 8 bits and 2 for any other depth, so pass 4 or 8. In the table, {0, 2, 2, 3, 4, 9, 0, 1}
// moves 2 right and 3 up, draws 4 pixels of colour 9 in columns 2 to 5 of the top row and ends.
// {0, 2, 0, 4, 0, 1} moves to row 4, which is one above the top, and is refused.
static BmpFields rle(int bits, std::vector<uint8_t> runs) {
    BmpFields s;
    s.bits = uint16_t(bits);
    s.compression = bits == 8 ? 1 : 2;
    s.rle = std::move(runs);
    return s;
}

// Fields for an image with explicit channel masks, which is compression 3. The masks go in the
// order red, green, blue, as the reference decoder reads them back.
static BmpFields fields(int bits, std::vector<uint32_t> masks, int w = 6) {
    BmpFields s;
    s.w = w;
    s.bits = uint16_t(bits);
    s.compression = 3;
    s.palette_entries = 0;
    s.masks = std::move(masks);
    return s;
}

// Several tests share this table: the verdicts are checked, accepted files go through the
// library's loader, and single rows are picked by name or position. The first two rows have to
// stay first, because TheGameTreatsARejectedFileAsMissing takes them by index.
static std::vector<CheckCase> bmp_cases() {
    // The size given to rle_rows, which has to agree with the one in the header that rle() leaves
    // at its default. The hand-written streams count against it too: columns 0 to 5, and rows 0 to
    // 3 from the bottom.
    const int w = 6, h = 4;
    return {
        {"24-bit", build_bmp(bmp()), true},
        {"signature BX", build_bmp(bmp([](BmpFields& s) { s.signature[1] = 'X'; })), false},
        {"OS/2 header", build_bmp(bmp([](BmpFields& s) { s.info_size = 12; })), true},
        {"V5 header size", build_bmp(bmp([](BmpFields& s) { s.info_size = 124; })), false},
        {"width 0", build_bmp(bmp([](BmpFields& s) { s.w = 0; })), false},
        {"width 4096", build_bmp(bmp([](BmpFields& s) {
             // A single row keeps the file small while the width sits on the limit: 4096 passes,
             // and 4097 in the next case does not.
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
        {"bit fields without their masks", build_bmp(bmp([](BmpFields& s) {
             // Compression 3 promises three masks after the 40-byte header, and this case sets
             // none. The cases that do have them go through fields().
             s.bits = 16;
             s.compression = 3;
         })),
         false},
        {"bit fields R5G6B5", build_bmp(fields(16, {0xF800, 0x07E0, 0x001F})), true},
        {"bit fields X1R5G5B5", build_bmp(fields(16, {0x7C00, 0x03E0, 0x001F})), true},
        {"bit fields X8R8G8B8", build_bmp(fields(32, {0xFF0000, 0xFF00, 0xFF})), true},
        {"bit fields R5G6B5, odd width", build_bmp(fields(16, {0xF800, 0x07E0, 0x001F}, 5)), true},
        {"bit fields R5G6B5 at 32 bits", build_bmp(fields(32, {0xF800, 0x07E0, 0x001F})), false},
        {"bit fields X8R8G8B8 at 16 bits", build_bmp(fields(16, {0xFF0000, 0xFF00, 0xFF})), false},
        {"bit fields X8R8G8B8 at 24 bits", build_bmp(fields(24, {0xFF0000, 0xFF00, 0xFF})), false},
        {"bit fields R5G6B5 with a 5-bit green", build_bmp(fields(16, {0xF800, 0x03E0, 0x001F})),
         false},
        {"bit fields B5G6R5", build_bmp(fields(16, {0x001F, 0x07E0, 0xF800})), false},
        {"bit fields R4G4B4", build_bmp(fields(16, {0x0F00, 0x00F0, 0x000F})), false},
        {"bit fields with spare bytes before the pixels", build_bmp([] {
             BmpFields s = fields(16, {0xF800, 0x07E0, 0x001F});
             // The masks end at byte 14 + 40 + 12 = 66, so the pixels start at 70. The library
             // misreads this layout, and load_refused_layouts checks that it still does.
             s.spare = 4;
             return s;
         }()),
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
        {"8-bit, 4 colours used of 16 entries, count 0", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 16;
             // A count of 0 stands for all 256 colours of the depth, yet the gap before the pixels
             // holds 16. The reference palette then stops at 16 entries, since 54 + 16 * 4 = 118
             // is already the pixel offset.
             s.colours_used = 0;
         })),
         true},
        {"8-bit, count 16, 256 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.colours_used = 16;
         })),
         true},
        {"8-bit, count 200, 16 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 16;
             // The header claims more colours than the gap can hold. The gap decides in the
             // reference decoder, which reads an entry only if it ends at or before the pixel
             // offset.
             s.colours_used = 200;
         })),
         true},
        {"8-bit without a palette", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 0;
         })),
         true},
        {"4-bit, 256 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 4;
             s.palette_entries = 256;
         })),
         true},
        {"8-bit, 256 entries and 3 spare bytes", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             // The gap is 256 * 4 + 3 = 1027 bytes here and passes; 257 entries in the next case
             // make it 1028, and that is refused. Leftover bytes are tolerated until they amount
             // to one more whole entry.
             s.spare = 3;
         })),
         true},
        {"8-bit, 257 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 257;
             // Count 0 is a legal figure, so the verdict rests on the size of the gap and not on a
             // count that is itself too large.
             s.colours_used = 0;
         })),
         false},
        {"8-bit, gap of 300 entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 300;
             s.colours_used = 0;
         })),
         false},
        {"8-bit, 16 entries and 2 spare bytes", build_bmp(bmp([](BmpFields& s) {
             s.bits = 8;
             s.palette_entries = 16;
             // Two bytes are less than an entry of 4, so they can't be taken for a colour. The
             // game's own loading of this layout is tested further down.
             s.spare = 2;
         })),
         true},
        {"24-bit, 2 spare bytes", build_bmp(bmp([](BmpFields& s) { s.spare = 2; })), true},
        {"16-bit, 3 spare entries", build_bmp(bmp([](BmpFields& s) {
             s.bits = 16;
             s.palette_entries = 3;
             s.colours_used = 0;
         })),
         true},
        {"OS/2 8-bit, 4 entries and 1 spare byte", build_bmp(bmp([](BmpFields& s) {
             // Palette entries are 3 bytes behind the 12-byte header, so one spare byte is again
             // less than an entry: four entries run from 26 to 38 and the pixels start at 39.
             s.info_size = 12;
             s.bits = 8;
             s.palette_entries = 4;
             s.spare = 1;
         })),
         true},
        {"RLE8, 2 spare bytes", build_bmp([&] {
             // The run stream is found through the pixel offset, so a gap in front of it must not
             // shift the decoding.
             BmpFields s = rle(8, rle_rows(w, h, false));
             s.spare = 2;
             return s;
         }()),
         true},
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

// The WAV counterpart of bmp(). Unchanged fields give the 16-bit mono file, so a frame is 2 bytes
// until a case alters bits or channels.
static WavFields wav(std::function<void(WavFields&)> change = nullptr) {
    WavFields s;
    if (change) {
        change(s);
    }
    return s;
}

// Many of these cases turn on where a chunk ends. RIFF pads a chunk of odd length with one byte
// that the length field doesn't count, and the verdict depends on the padding and on whether the
// chunk stands before or after the data. Rows 0 and 14 are taken by index in
// TheGameTreatsARejectedFileAsMissing, so a row inserted above 14 needs a change there.
static std::vector<CheckCase> wav_cases() {
    const WavChunk even_list{"LIST", {1, 2, 3, 4}};
    // Its length field says 3, but with its pad byte the body takes 4 bytes in the file.
    const WavChunk odd_list{"LIST", {1, 2, 3}};
    const WavChunk info_list{
        "LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 0}};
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
             // Format 3 is IEEE float, so the depth is set to 32 bits to match and the format code
             // is what the case is about.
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
        {"odd chunk, unpadded, before data", build_wav(wav([&](WavFields& s) {
             s.between = {odd_list};
             // Without the pad byte the data chunk starts one byte earlier than the RIFF rule puts
             // it. The padded form above is refused as well, so an odd chunk in front of the data
             // passes in neither form.
             s.between[0].pad = false;
         })),
         false},
        {"odd chunk after data", build_wav(wav([&](WavFields& s) { s.after_data = {odd_list}; })),
         true},
        {"odd chunk, padded, then another", build_wav(wav([&](WavFields& s) {
             // The same padded odd chunk is refused between fmt and data but accepted here, where
             // no samples lie behind it.
             s.after_data = {odd_list, even_list};
         })),
         true},
        {"a second fmt and data after the RIFF",
         [&] {
             std::vector<uint8_t> b = build_wav(wav());
             const std::vector<uint8_t> more = build_wav(wav());
             // Skipping 12 bytes drops the second file's RIFF id, length and WAVE id, so a bare
             // fmt and data follow the first file. The first RIFF length isn't raised, so by the
             // format they lie outside it; a loader that goes by the file's end would still come
             // upon them.
             b.insert(b.end(), more.begin() + 12, more.end());
             return b;
         }(),
         false},
        {"4 zero bytes after the RIFF",
         [&] {
             std::vector<uint8_t> b = build_wav(wav());
             // These bytes lie outside the RIFF too, but four are too few for a chunk header of 8,
             // so no chunk can be read from them.
             b.insert(b.end(), 4, 0);
             return b;
         }(),
         true},
        {"RIFF ends inside the data", build_wav(wav([](WavFields& s) { s.riff_len_change = -20; })),
         false},
        {"odd data at the end", build_wav(wav([](WavFields& s) {
             s.bits = 8;
             // 51 frames of 8-bit mono make 51 data bytes, an odd length, with no chunk behind
             // them whose position the padding could shift.
             s.frames = 51;
         })),
         true},
        {"odd data, padded, then a LIST", build_wav(wav([&](WavFields& s) {
             s.bits = 8;
             s.frames = 51;
             s.after_data = {info_list};
         })),
         true},
        {"odd data, unpadded, then a LIST", build_wav(wav([&](WavFields& s) {
             s.bits = 8;
             s.frames = 51;
             // The LIST now starts where the pad byte belongs. Whether a reader skips a pad or
             // not, it finds no further fmt or data here, so the layout is accepted.
             s.data_pad = false;
             s.after_data = {info_list};
         })),
         true},
        {"odd data, unpadded, then a second data", build_wav(wav([&](WavFields& s) {
             s.bits = 8;
             s.frames = 51;
             // A reader that takes the length literally lands on the second data chunk, and one
             // that skips a pad byte lands inside its id. The two disagree about the sound, and
             // load_refused_layouts shows that the library misreads it.
             s.data_pad = false;
             s.after_data = {WavChunk{"data", {1, 2, 3, 4}}};
         })),
         false},
        {"odd data, unpadded, then a pad byte and a data",
         with_riff_tail(build_wav(wav([](WavFields& s) {
                            s.bits = 8;
                            s.frames = 51;
                            // The reverse of the case above: the x sits where the pad byte
                            // belongs. A reader that skips it finds a data chunk of 2 bytes, while
                            // a literal one reads the id as xdat.
                            s.data_pad = false;
                        })),
                        {'x', 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 2}),
         false},
        {"a second data chunk", build_wav(wav([&](WavFields& s) {
             s.after_data = {WavChunk{"data", {1, 2, 3, 4}}};
         })),
         false},
        {"fmt after data", build_wav(wav([&](WavFields& s) {
             s.after_data = {WavChunk{"fmt ", std::vector<uint8_t>(16, 0)}};
         })),
         false},
        {"data behind a length the loader takes as negative", build_wav(wav([&](WavFields& s) {
             s.after_data = {WavChunk{"JUNK", {}}, WavChunk{"data", {1, 2, 3, 4}}};
             // As a signed 32-bit number this is -2147483648, so a loop that counts the chunk's
             // bytes down to 0 skips nothing and goes straight on to the data chunk behind.
             s.after_data[0].length = 0x80000000u;
         })),
         false},
        {"partial last frame at the end", build_wav(wav([](WavFields& s) { s.data_tail = {7}; })),
         true},
        {"8-bit stereo, half a frame at the end", build_wav(wav([](WavFields& s) {
             s.bits = 8;
             s.channels = 2;
             // A frame is 2 bytes here and one byte is left over. The case above leaves one byte
             // over in 16-bit mono and passes, so the verdict on a partial frame depends on the
             // sample format.
             s.data_tail = {7};
         })),
         false},
        {"partial last frame, then a chunk", build_wav(wav([&](WavFields& s) {
             // Two bytes are half of a 4-byte frame of 16-bit stereo. A reader that goes by whole
             // frames stops 2 bytes before the chunk's end and looks for the next chunk there.
             s.data_tail = {7, 8};
             s.channels = 2;
             s.after_data = {even_list};
         })),
         false},
        // The loader reads on from two bytes before this data chunk's end and
        // finds a data chunk of 256 MB there.
        {"partial last frame, then a misread huge data chunk", build_wav(wav([&](WavFields& s) {
             s.channels = 2;
             s.data_tail = {'d', 'a'};
             // The tail "da" and the first half of this id, "ta", join into a data id. The next
             // four bytes, f0 ff from the id and 00 10 from the length 0x1000, read as the
             // little-endian 0x1000FFF0, which is 268500976.
             s.after_data = {WavChunk{"ta\xf0\xff", std::vector<uint8_t>(0x1000, 0)}};
         })),
         false},
    };
}

TEST(MediaCheck, BmpRules) {
    for (const CheckCase& c : bmp_cases()) {
        // EXPECT and not ASSERT, so one wrong verdict doesn't hide the rows after it; the name
        // tells which row it was.
        EXPECT_EQ(bmp_is_loadable(c.bytes.data(), c.bytes.size()), c.loadable) << c.name;
    }
}

TEST(MediaCheck, WavRules) {
    for (const CheckCase& c : wav_cases()) {
        EXPECT_EQ(wav_is_loadable(c.bytes.data(), c.bytes.size()), c.loadable) << c.name;
    }
}

// Writes the case's file into dir and loads it with the library's loader:
// how it differs from the reference decode, or "".
static std::string difference_when_loaded(const std::string& dir, const CheckCase& c,
                                          MediaKind kind) {
    // load_sample picks its decoder by the file's extension, so the name has to fit the kind.
    const std::string path = dir + (kind == MediaKind::bmp ? "/x.bmp" : "/x.wav");
    if (!write_file(path, c.bytes)) {
        // A failed write comes back as a difference, so a caller that expects "" reports it
        // instead of comparing a stale file.
        return "could not write " + path;
    }
    return kind == MediaKind::bmp ? loaded_image_difference(path, c.bytes)
                                  : loaded_sound_difference(path, c.bytes);
}

// Every file that passes is one the library's loader reads right: its
// pixels, or its samples, are what the file holds by its format's rules. The
// image is loaded at its own depth (no colour conversion), as the loader
// decodes it; the game's conversion to its colour depth comes after.
TEST(MediaCheck, FilesThatPassLoadRightInTheLibrary) {
    start_library_without_display();
    // mkdtemp fills in the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/paddleball-check-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // The setting is global to the library. It is put back after the images, or later tests in
    // this process would inherit COLORCONV_NONE.
    const int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    for (const CheckCase& c : bmp_cases()) {
        if (c.loadable) {
            EXPECT_EQ(difference_when_loaded(dir, c, MediaKind::bmp), "") << c.name;
        }
    }
    set_color_conversion(conversion);
    for (const CheckCase& c : wav_cases()) {
        if (c.loadable) {
            EXPECT_EQ(difference_when_loaded(dir, c, MediaKind::wav), "") << c.name;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Finds a row by name, so its position may change. The result refers into cases, so the caller has
// to keep the table in a variable; a reference taken from a temporary table would dangle after the
// statement. An unknown name throws, so a renamed row can't be skipped unnoticed.
static const CheckCase& named(const std::vector<CheckCase>& cases, const std::string& name) {
    for (const CheckCase& c : cases) {
        if (c.name == name) {
            return c;
        }
    }
    throw std::runtime_error("no case " + name);
}

// The other side: layouts refused although nothing in them is unsafe, because
// the loader reads something else than the file holds (or nothing at all).
// In a child: the loader leaks the sample it replaces with a second one.
static void load_refused_layouts() {
    start_library_without_display();
    char tmpl[] = "/tmp/paddleball-check-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::vector<CheckCase> bmps = bmp_cases(), wavs = wav_cases();
    int read_right = 0;
    // A case counts against the test if the table now accepts it or if the loader agrees with the
    // reference. A loader that refuses the file gives a non-empty text too, so a refusal passes as
    // a misreading.
    auto expect_misread = [&](const CheckCase& c, const std::string& difference) {
        if (c.loadable || difference.empty()) {
            std::fprintf(stderr, "%s is read right\n", c.name);
            ++read_right;
        }
    };
    // Not put back afterwards, since the setting ends with the child process.
    set_color_conversion(COLORCONV_NONE);
    for (const char* name :
         {"bit fields R5G6B5 at 32 bits", "bit fields X8R8G8B8 at 16 bits",
          "bit fields X8R8G8B8 at 24 bits", "bit fields R5G6B5 with a 5-bit green",
          "bit fields B5G6R5", "bit fields R4G4B4",
          "bit fields with spare bytes before the pixels"}) {
        const CheckCase& c = named(bmps, name);
        expect_misread(c, difference_when_loaded(dir, c, MediaKind::bmp));
    }
    for (const char* name :
         {"odd chunk, padded, before data", "odd data, unpadded, then a second data",
          "a second data chunk", "data behind a length the loader takes as negative",
          "8-bit stereo, half a frame at the end"}) {
        const CheckCase& c = named(wavs, name);
        expect_misread(c, difference_when_loaded(dir, c, MediaKind::wav));
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    // _exit runs no destructors or exit handlers, so the directory has to be removed before it.
    // Standard error is unbuffered, so the messages get out all the same.
    _exit(read_right == 0 ? 0 : 1);
}

TEST(MediaCheck, RefusedLayoutsAreOnesTheLibraryMisreads) {
    const ChildResult res = run_in_child(load_refused_layouts);
    EXPECT_EQ(res.exit_status, 0);
    EXPECT_EQ(res.err, "");
}

// In the game, a file that fails is a file that can't be loaded: its text,
// status 0. A valid twin loads, and the next (missing) file speaks instead.
TEST(MediaCheck, TheGameTreatsARejectedFileAsMissing) {
    WorkingMediaDir media;
    // own_text is expected when the file is refused. When it loads, own_text is empty and
    // next_text names the file that is asked for after it.
    struct Row {
        CheckCase c;
        const char* path;
        const char* own_text;
        const char* next_text;
    };
    // Taken by position: 1 is the signature BX and 0 the plain 24-bit file.
    const CheckCase bmp_bad = bmp_cases()[1], bmp_good = bmp_cases()[0];
    // Counting from 0, 14 is the data chunk longer than the file. These are copies, since the
    // table each call builds is gone by the end of the statement.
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
        // Clears what the previous row left, so that the file after the one under test is missing
        // and the loading stops there.
        std::system("rm -f sprites/* backgrounds/* music/* sound/*");
        // With position 0 rfind can match only at the start, so this asks whether the path begins
        // with music. Pictures are loaded before sounds; without these four the loading would end
        // at a picture and never reach the file under test.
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

// The game's own loading of a player's files in the layouts the check has
// come to accept: each picture, converted to the game's colour depth, and
// each sound as the file holds it. In a child, since a file that fails ends
// the game.
static std::vector<std::pair<std::string, CheckCase>> players_files;

// Takes no arguments, so players_files has to be filled before run_in_child is called.
static void load_players_files_and_compare() {
    start_library_without_display();
    GameAssets assets{};
    load_assets(assets);
    // These arrays run parallel to players_files: its first .bmp is compared with ball and the
    // second with paddle1, its first sound with music and the second with applause. Reordering
    // that list, or adding a third file of a kind, means changing the arrays too.
    BITMAP* pictures[] = {assets.ball, assets.paddle1};
    SAMPLE* sounds[] = {assets.music, assets.applause};
    int failures = 0, picture = 0, sound = 0;
    for (const auto& [path, c] : players_files) {
        std::string difference;
        if (path.find(".bmp") != std::string::npos) {
            ReferenceImage want;
            // The index moves on only when the reference decode succeeds, since the increment
            // stands in the chosen branch. image_difference reads the palette for 8-bit bitmaps
            // alone.
            difference = decode_bmp_reference(c.bytes, want)
                             ? image_difference(pictures[picture++], default_palette, want)
                             : "no reference decode";
        } else {
            ReferenceSound want;
            difference = decode_wav_reference(c.bytes, want)
                             ? sound_difference(sounds[sound++], want)
                             : "no reference decode";
        }
        if (!difference.empty()) {
            std::fprintf(stderr, "%s (%s): %s\n", path.c_str(), c.name, difference.c_str());
            ++failures;
        }
    }
    _exit(failures == 0 ? 0 : 1);
}

TEST(MediaCheck, TheGameLoadsAPlayersFilesInTheNewlyAcceptedLayoutsRight) {
    WorkingMediaDir media;
    // These files aren't compared, but they have to exist, since a missing one would end the
    // loading early.
    for (const char* p : {"sprites/padle2.bmp", "backgrounds/bg.bmp", "sound/vizi.wav"}) {
        media.add(p);
    }
    const std::vector<CheckCase> bmps = bmp_cases(), wavs = wav_cases();
    // The odd width brings in row padding: 5 pixels of 2 bytes make 10, and the row takes 12.
    players_files = {
        {"sprites/ball.bmp", named(bmps, "bit fields R5G6B5, odd width")},
        {"sprites/padle.bmp", named(bmps, "8-bit, 16 entries and 2 spare bytes")},
        {"music/mortal.wav", named(wavs, "odd data, padded, then a LIST")},
        {"sound/applause.wav", named(wavs, "4 zero bytes after the RIFF")},
    };
    for (const auto& [path, c] : players_files) {
        ASSERT_TRUE(write_file(path, c.bytes));
    }
    const ChildResult res = run_in_child(load_players_files_and_compare);
    EXPECT_EQ(res.exit_status, 0);
    EXPECT_EQ(res.err, "");
}
