// Checks a media file against what the library's BMP and WAV loaders read,
// before they are allowed to see it.
#include "media_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Far above any picture or sound the game needs, and small enough that what
// the loaders allocate for a file that passes stays modest.
static const size_t MAX_FILE_BYTES = 64u << 20;
static const int32_t MAX_IMAGE_SIDE = 4096;
static const uint32_t MAX_PALETTE = 256;
static const uint32_t MIN_RATE = 1000;
static const uint32_t MAX_RATE = 192000;

static uint32_t u16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

static uint32_t u32(const uint8_t* p) {
    return u16(p) | u16(p + 2) << 16;
}

static int32_t s32(const uint8_t* p) {
    return static_cast<int32_t>(u32(p));
}

// ---- BMP ------------------------------------------------------------------

static const uint32_t FILE_HEADER = 14;
static const uint32_t WINDOWS_INFO = 40; // BITMAPINFOHEADER
static const uint32_t OS2_INFO = 12;     // BITMAPCOREHEADER
static const uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2;

struct BmpHeader {
    uint32_t pixel_offset;
    uint32_t info_size;
    int32_t w, h;
    uint32_t planes, bits, compression, colours_used;
};

static bool read_bmp_header(const uint8_t* d, size_t size, BmpHeader& b) {
    if (size < FILE_HEADER + 4 || d[0] != 'B' || d[1] != 'M') {
        return false;
    }
    b.pixel_offset = u32(d + 10);
    b.info_size = u32(d + 14);
    if (b.info_size == WINDOWS_INFO && size >= FILE_HEADER + WINDOWS_INFO) {
        b.w = s32(d + 18);
        b.h = s32(d + 22);
        b.planes = u16(d + 26);
        b.bits = u16(d + 28);
        b.compression = u32(d + 30);
        b.colours_used = u32(d + 46);
        return true;
    }
    if (b.info_size == OS2_INFO && size >= FILE_HEADER + OS2_INFO) {
        b.w = static_cast<int32_t>(u16(d + 18));
        b.h = static_cast<int32_t>(u16(d + 20));
        b.planes = u16(d + 22);
        b.bits = u16(d + 24);
        b.compression = BI_RGB;
        b.colours_used = 0;
        return true;
    }
    return false;
}

// The palette lies between the headers and the pixels, and the loader takes
// its length from that gap: it must hold whole entries, no more than 256,
// and exactly the colours the header declares, so that every way of
// counting them agrees.
static bool palette_fits(const BmpHeader& b) {
    const uint32_t headers = FILE_HEADER + b.info_size;
    const uint32_t entry = b.info_size == WINDOWS_INFO ? 4 : 3;
    if (b.pixel_offset < headers || (b.pixel_offset - headers) % entry != 0) {
        return false;
    }
    const uint32_t entries = (b.pixel_offset - headers) / entry;
    if (entries > MAX_PALETTE) {
        return false;
    }
    if (b.bits > 8) {
        return entries == b.colours_used;
    }
    const uint32_t declared = b.colours_used != 0 ? b.colours_used : (1u << b.bits);
    return declared <= (1u << b.bits) && entries == declared;
}

// Walks the runs of an RLE8 or RLE4 image and proves that every run and
// every delta stays inside the image, and that the end-of-bitmap mark comes
// before the end of the file. Rows count up from the bottom.
static bool rle_stays_inside(const uint8_t* d, size_t size, const BmpHeader& b) {
    const bool four_bit = b.compression == BI_RLE4;
    const uint32_t w = static_cast<uint32_t>(b.w), h = static_cast<uint32_t>(b.h);
    uint32_t x = 0, y = 0;
    size_t p = b.pixel_offset;
    for (;;) {
        if (p + 2 > size) {
            return false;
        }
        const uint32_t n = d[p], v = d[p + 1];
        p += 2;
        if (n > 0) { // n pixels of one value (or two alternating nibbles)
            if (y >= h || x + n > w) {
                return false;
            }
            x += n;
            continue;
        }
        switch (v) {
        case 0: // end of line
            x = 0;
            y += 1;
            if (y > h) {
                return false;
            }
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta: move right and up
            if (p + 2 > size) {
                return false;
            }
            x += d[p];
            y += d[p + 1];
            p += 2;
            if (x > w || y >= h) {
                return false;
            }
            break;
        default: { // v literal pixels, padded to a 16-bit boundary
            const size_t bytes = four_bit ? (v + 1) / 2 : v;
            const size_t padded = bytes + (bytes & 1);
            if (p + padded > size || y >= h || x + v > w) {
                return false;
            }
            x += v;
            p += padded;
            break;
        }
        }
    }
}

bool bmp_is_loadable(const uint8_t* d, size_t size) {
    BmpHeader b{};
    if (!read_bmp_header(d, size, b)) {
        return false;
    }
    // Bottom-up images only: a negative height (top-down) is refused.
    if (b.w < 1 || b.w > MAX_IMAGE_SIDE || b.h < 1 || b.h > MAX_IMAGE_SIDE || b.planes != 1) {
        return false;
    }
    const bool rgb_depth =
        b.bits == 1 || b.bits == 4 || b.bits == 8 || b.bits == 16 || b.bits == 24 || b.bits == 32;
    const bool supported = (b.compression == BI_RGB && rgb_depth) ||
                           (b.compression == BI_RLE8 && b.bits == 8) ||
                           (b.compression == BI_RLE4 && b.bits == 4);
    if (!supported || !palette_fits(b) || b.pixel_offset >= size) {
        return false;
    }
    if (b.compression != BI_RGB) {
        return rle_stays_inside(d, size, b);
    }
    // Rows are padded to four bytes.
    const uint64_t row = (uint64_t(b.w) * b.bits + 31) / 32 * 4;
    return b.pixel_offset + row * uint64_t(b.h) <= size;
}

// ---- WAV ------------------------------------------------------------------

static bool tag_is(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// The loader reads chunk after chunk to the end of the file, whatever the
// RIFF header says, and without the pad byte that RIFF puts after an
// odd-sized chunk: it would read the next header one byte off. So the RIFF
// must end where the file does, with one fmt before one data chunk, and an
// odd-sized chunk may only come last.
bool wav_is_loadable(const uint8_t* d, size_t size) {
    if (size < 12 || !tag_is(d, "RIFF") || !tag_is(d + 8, "WAVE")) {
        return false;
    }
    const uint64_t riff_end = uint64_t(u32(d + 4)) + 8;
    if (riff_end != size && riff_end + 1 != size) {
        return false;
    }
    bool have_fmt = false, have_data = false;
    uint32_t frame_bytes = 0;
    size_t p = 12;
    while (p + 8 <= size) {
        const uint8_t* id = d + p;
        const uint32_t len = u32(d + p + 4);
        const size_t body = p + 8;
        if (body + uint64_t(len) > size) {
            return false;
        }
        const bool odd = len & 1;
        if (tag_is(id, "fmt ")) {
            if (have_fmt || have_data || len < 16 || odd) {
                return false;
            }
            const uint32_t format = u16(d + body), channels = u16(d + body + 2);
            const uint32_t rate = u32(d + body + 4), byte_rate = u32(d + body + 8);
            const uint32_t align = u16(d + body + 12), bits = u16(d + body + 14);
            frame_bytes = channels * bits / 8;
            if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                rate < MIN_RATE || rate > MAX_RATE || align != frame_bytes ||
                byte_rate != rate * frame_bytes) {
                return false;
            }
            have_fmt = true;
        } else if (tag_is(id, "data")) {
            if (!have_fmt || have_data || len < frame_bytes) {
                return false;
            }
            have_data = true;
        }
        p = body + len;
        if (odd) {
            // Last in the file, with or without its pad byte.
            return have_data && p + 1 >= size && riff_end >= p;
        }
    }
    return have_data && p == size && riff_end == size;
}

// ---- Files ----------------------------------------------------------------

bool media_file_is_loadable(const char* path, MediaKind kind) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    bool too_big = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > MAX_FILE_BYTES) {
            too_big = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (too_big || read_error) {
        return false;
    }
    return kind == MediaKind::bmp ? bmp_is_loadable(bytes.data(), bytes.size())
                                  : wav_is_loadable(bytes.data(), bytes.size());
}
