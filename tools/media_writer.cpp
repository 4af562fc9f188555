/*
 * Builds BMP, WAV and PNG files as byte vectors in memory; write_file then puts such a vector on
 * disk. Each builder appends fields strictly in file order through the small put helpers, so the
 * order of the calls is the layout of the format. BMP and WAV numbers go out low byte first, PNG
 * numbers high byte first, which is why there are two 32-bit helpers. The functions share no state
 * beyond the vector passed along, and sizes are worked out before the header that holds them is
 * written.
 */
#include "media_writer.h"

#include <cstdio>

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the lower 16 are
// dropped.
static void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

static void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Reads exactly four characters and writes no terminator, so a shorter tag needs padding, as in
// "fmt " with its space.
static void put_tag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) { // one by one: GCC 12 misreads a range insert here
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

Image make_image(int w, int h, Rgb fill) {
    Image image;
    image.w = w;
    image.h = h;
    // The cast comes before the multiplication so that the product is computed as size_t, not int.
    image.pixels.assign(static_cast<size_t>(w) * h, fill);
    return image;
}

// BITMAPFILEHEADER and BITMAPINFOHEADER, uncompressed, with a positive
// height, so rows run from the bottom up; `colours` palette entries follow.
static void put_bmp_headers(std::vector<uint8_t>& out, const Image& image, uint16_t bits,
                            uint32_t colours, uint32_t data_bytes) {
    // Also the offset of the pixel data: with 3 palette entries it is 14 + 40 + 12 = 66. The
    // caller must append exactly that many entries before the rows.
    const uint32_t header_bytes = 14 + 40 + 4 * colours;
    out.reserve(header_bytes + data_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, header_bytes + data_bytes);
    put32(out, 0);
    put32(out, header_bytes);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(image.w));
    put32(out, static_cast<uint32_t>(image.h));
    put16(out, 1); // planes
    put16(out, bits);
    put32(out, 0); // no compression
    put32(out, data_bytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
}

static uint32_t padded_row_bytes(int w, int bytes_per_pixel) {
    // Rounds up to a multiple of 4: 5 pixels of 3 bytes give 15 + 3 = 18, masked to 16, while 4
    // pixels stay at 12.
    return (static_cast<uint32_t>(w) * static_cast<uint32_t>(bytes_per_pixel) + 3) & ~3u;
}

std::vector<uint8_t> bmp_bytes(const Image& image) {
    const uint32_t row_bytes = padded_row_bytes(image.w, 3);
    std::vector<uint8_t> out;
    put_bmp_headers(out, image, 24, 0, row_bytes * static_cast<uint32_t>(image.h));
    for (int y = image.h - 1; y >= 0; --y) {
        const size_t row_start = out.size();
        for (int x = 0; x < image.w; ++x) {
            const Rgb& p = image.at(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        // Zero-fills the row's padding. Measuring from row_start matters because the 54 header
        // bytes are not a multiple of 4.
        out.resize(row_start + row_bytes, 0);
    }
    return out;
}

static uint32_t rgb_key(const Rgb& p) {
    return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
}

// Works in two passes: the first gives each pixel a palette index, adding colours as they turn up,
// and the second writes the rows. The palette must be complete before the header, which states its
// size.
std::vector<uint8_t> bmp8_bytes(const Image& image) {
    // Index 0 is the mask colour: the library turns index 0 of an 8-bit
    // image into the mask when it converts it, whatever colour it holds.
    std::vector<Rgb> palette{Rgb{255, 0, 255}};
    std::vector<uint8_t> index(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        size_t k = 0;
        while (k < palette.size() && rgb_key(palette[k]) != rgb_key(image.pixels[i])) {
            ++k;
        }
        if (k == palette.size()) {
            // Checked before adding, so an index never exceeds 255 and fits in its byte.
            if (palette.size() == 256) {
                return {};
            }
            palette.push_back(image.pixels[i]);
        }
        index[i] = static_cast<uint8_t>(k);
    }
    const uint32_t row_bytes = padded_row_bytes(image.w, 1);
    std::vector<uint8_t> out;
    put_bmp_headers(out, image, 8, static_cast<uint32_t>(palette.size()),
                    row_bytes * static_cast<uint32_t>(image.h));
    for (const Rgb& p : palette) {
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        // Palette entries take four bytes, the last reserved, matching the 4 * colours in the
        // header size.
        out.push_back(0);
    }
    for (int y = image.h - 1; y >= 0; --y) {
        const size_t row_start = out.size();
        const size_t first = static_cast<size_t>(y) * static_cast<size_t>(image.w);
        out.insert(out.end(), index.begin() + static_cast<long>(first),
                   index.begin() + static_cast<long>(first + static_cast<size_t>(image.w)));
        out.resize(row_start + row_bytes, 0);
    }
    return out;
}

std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, int rate, int channels) {
    // Samples are counted across all channels, so stereo input must already be interleaved.
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
    put32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, static_cast<uint32_t>(channels * 2));
    put16(out, 16);
    put_tag(out, "data");
    put32(out, data_bytes);
    for (int16_t s : samples) {
        put16(out, static_cast<uint16_t>(s));
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so the file is closed even after a short write; its result
    // counts because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

#include <zlib.h>

static void put32_be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>((v >> shift) & 0xff));
    }
}

// The length field counts the data alone, but the checksum covers the type and the data, hence
// type_at and the extra 4.
static void put_png_chunk(std::vector<uint8_t>& out, const char* type,
                          const std::vector<uint8_t>& data) {
    put32_be(out, static_cast<uint32_t>(data.size()));
    const size_t type_at = out.size();
    put_tag(out, type);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put32_be(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> png_bytes(const Image& image) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(image.h) * (1 + image.w * 3));
    for (int y = 0; y < image.h; ++y) {
        // Every PNG row starts with a filter byte, the 1 in the reserve above.
        raw.push_back(0); // no filter
        for (int x = 0; x < image.w; ++x) {
            const Rgb& p = image.pixels[static_cast<size_t>(y) * image.w + x];
            raw.push_back(p.r);
            raw.push_back(p.g);
            raw.push_back(p.b);
        }
    }
    // Goes into compress2 as the buffer's capacity and comes back as the length used, to which
    // packed is then cut.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32_be(header, static_cast<uint32_t>(image.w));
    put32_be(header, static_cast<uint32_t>(image.h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    put_png_chunk(out, "IHDR", header);
    put_png_chunk(out, "IDAT", packed);
    put_png_chunk(out, "IEND", {});
    return out;
}
