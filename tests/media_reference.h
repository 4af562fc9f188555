// What a BMP or WAV file holds by its format's own rules, read apart from
// the game's checks, and compared with what the library's loaders made of it.
#pragma once

#include <allegro.h>
#include <cstdint>
#include <string>
#include <vector>

// Each pixel's colour, with the number of bits the file keeps of each
// channel; a pixel the file leaves undefined (an index past its palette, or
// one no RLE run reaches) is not compared.
struct ReferencePixel {
    bool defined = false;
    uint8_t r = 0, g = 0, b = 0;
    uint8_t bits_r = 8, bits_g = 8, bits_b = 8;
};
struct ReferenceImage {
    int w = 0, h = 0; // row 0 at the top, as the library stores it
    std::vector<ReferencePixel> pixels;
};
// False for a layout it does not read (a header size or depth other than
// the library's).
bool decode_bmp_reference(const std::vector<uint8_t>& file, ReferenceImage& image);

// The first pixel where a loaded image differs from the reference at the
// file's precision (an 8-bit image through its palette, which the library
// keeps at 6 bits a channel), or "" when none does.
std::string image_difference(BITMAP* loaded, const RGB* palette, const ReferenceImage& image);

struct ReferenceSound {
    int bits = 0, channels = 0, rate = 0;
    std::vector<uint8_t> data; // whole frames, as in the file
};
// RIFF's walk, with its pad bytes, to the RIFF's end: the fmt chunk and the
// first data chunk after it.
bool decode_wav_reference(const std::vector<uint8_t>& file, ReferenceSound& sound);

// How a loaded sample differs from the reference, or "".
std::string sound_difference(const SAMPLE* loaded, const ReferenceSound& sound);

// Loads the file with the library's loader and compares it with the
// reference decode of the same bytes: "" when they agree, else what differs.
std::string loaded_image_difference(const std::string& path, const std::vector<uint8_t>& bytes);
std::string loaded_sound_difference(const std::string& path, const std::vector<uint8_t>& bytes);
