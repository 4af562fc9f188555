// Writers for the two file formats the game reads: 24- and 8-bit uncompressed BMP
// and 16-bit PCM WAV. Used by the media generator and by the tests' fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> pixels; // row by row from the top, w * h of them
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

Image make_image(int w, int h, Rgb fill);

// The bytes of a bottom-up 24-bit BMP with rows padded to 4 bytes.
std::vector<uint8_t> bmp_bytes(const Image& image);

// The same picture as an 8-bit BMP with a palette of the colours it uses,
// a third of the size and quicker to load; empty if it has more than 255
// colours besides the mask colour, which always takes index 0.
std::vector<uint8_t> bmp8_bytes(const Image& image);

// The bytes of a RIFF WAVE file, PCM 16-bit, one channel per sample frame.
std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, int rate, int channels = 1);

// Writes the bytes; false if the file can't be written.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// The bytes of an 8-bit RGB PNG (for the icon and for screenshots).
std::vector<uint8_t> png_bytes(const Image& image);
