// Small BMP and WAV files built field by field, valid unless a test changes
// a field: the fixtures for the media checks and the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmpFields {
    int32_t w = 6, h = 4;
    uint16_t bits = 24;
    uint32_t compression = 0; // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t info_size = 40;  // 40 Windows, 12 OS/2
    uint16_t planes = 1;
    int palette_entries = -1;    // -1: all 2^bits for 8 bits or fewer, none above
    int32_t colours_used = -1;   // -1: as many as the palette holds
    std::vector<uint32_t> masks; // red, green, blue, after the header
    int spare = 0;               // unused bytes before the pixels
    std::vector<uint8_t> rle;    // the runs, for RLE8 and RLE4
    int32_t offset_change = 0;   // added to the true pixel offset
    int trim = 0;                // bytes cut off the end
    char signature[2] = {'B', 'M'};
};
// The pixels of an image with a palette use only its entries.
std::vector<uint8_t> build_bmp(const BmpFields& fields);

// Runs that fill a w x h image row by row, then end the bitmap.
std::vector<uint8_t> rle_rows(int w, int h, bool four_bit);

struct WavChunk {
    std::string id;
    std::vector<uint8_t> body;
    bool pad = true;     // add RIFF's pad byte after an odd body
    int64_t length = -1; // -1: the body's
};
struct WavFields {
    uint16_t format = 1, channels = 1, bits = 16;
    uint32_t rate = 22050;
    int fmt_len = 16;
    int block_align = -1; // -1: channels * bits / 8
    uint32_t frames = 50;
    std::vector<uint8_t> data_tail; // bytes after the frames, inside the data
    bool data_pad = true;
    std::vector<WavChunk> before_fmt, between, after_data;
    bool data_first = false;
    bool no_fmt = false;
    int64_t data_len = -1; // -1: the true length
    int64_t riff_len_change = 0;
    std::string riff = "RIFF", wave = "WAVE";
};
std::vector<uint8_t> build_wav(const WavFields& fields);
// Bytes added at the end of a built WAV, inside its RIFF.
std::vector<uint8_t> with_riff_tail(std::vector<uint8_t> wav, const std::vector<uint8_t>& tail);
