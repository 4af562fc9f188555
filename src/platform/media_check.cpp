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
static const uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

struct BmpHeader {
    uint32_t pixel_offset;
    uint32_t info_size;
    int32_t w, h;
    uint32_t planes, bits, compression;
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
        return true;
    }
    if (b.info_size == OS2_INFO && size >= FILE_HEADER + OS2_INFO) {
        b.w = static_cast<int32_t>(u16(d + 18));
        b.h = static_cast<int32_t>(u16(d + 20));
        b.planes = u16(d + 22);
        b.bits = u16(d + 24);
        b.compression = BI_RGB;
        return true;
    }
    return false;
}

// The loader reads the palette from the gap between the headers and the
// pixels: as many whole entries as the gap holds, whatever the header
// declares, and then goes on to the pixel offset past any bytes left over.
// Its palette has room for 256.
static bool palette_fits(const BmpHeader& b) {
    const uint32_t headers = FILE_HEADER + b.info_size;
    const uint32_t entry = b.info_size == WINDOWS_INFO ? 4 : 3;
    return b.pixel_offset >= headers && (b.pixel_offset - headers) / entry <= MAX_PALETTE;
}

// With BI_BITFIELDS the loader reads three colour masks after the header and
// the pixels straight after them, wherever the pixel offset points. It takes
// the pixel size from the masks, not from the header, and tells the two
// 16-bit layouts apart by their red and blue masks alone: only these three,
// each at its own depth, load right.
struct ColourMasks {
    uint32_t bits, red, green, blue;
};
static const ColourMasks DECODED_MASKS[] = {
    {16, 0xF800, 0x07E0, 0x001F}, // R5G6B5
    {16, 0x7C00, 0x03E0, 0x001F}, // X1R5G5B5
    {32, 0xFF0000, 0xFF00, 0xFF}, // X8R8G8B8
};
static const uint32_t MASK_BYTES = 12;

static bool masks_decoded(const uint8_t* d, const BmpHeader& b) {
    if (b.info_size != WINDOWS_INFO || b.pixel_offset != FILE_HEADER + WINDOWS_INFO + MASK_BYTES) {
        return false;
    }
    const uint8_t* m = d + FILE_HEADER + WINDOWS_INFO;
    for (const ColourMasks& c : DECODED_MASKS) {
        if (b.bits == c.bits && u32(m) == c.red && u32(m + 4) == c.green && u32(m + 8) == c.blue) {
            return true;
        }
    }
    return false;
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
    const bool supported =
        (b.compression == BI_RGB && rgb_depth) || (b.compression == BI_RLE8 && b.bits == 8) ||
        (b.compression == BI_RLE4 && b.bits == 4) || b.compression == BI_BITFIELDS;
    if (!supported || b.pixel_offset >= size) {
        return false;
    }
    if (b.compression == BI_BITFIELDS ? !masks_decoded(d, b) : !palette_fits(b)) {
        return false;
    }
    if (b.compression == BI_RLE8 || b.compression == BI_RLE4) {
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

static bool is_sound_chunk(const uint8_t* id) {
    return tag_is(id, "fmt ") || tag_is(id, "data");
}

// The loader's own walk after the data chunk: to the end of the file,
// whatever the RIFF header says, without the pad byte that RIFF puts after
// an odd-sized chunk. A length with its top bit set is negative to it, and it
// reads the next header straight after this one. A header cut short ends the
// walk, but its name is read first.
static bool loader_finds_no_more_sound(const uint8_t* d, size_t size, size_t p) {
    while (p + 4 <= size) {
        if (is_sound_chunk(d + p)) {
            return false;
        }
        if (p + 8 > size) {
            return true;
        }
        const uint32_t len = u32(d + p + 4);
        p += 8 + (len & 0x80000000u ? 0 : size_t(len));
    }
    return true;
}

// RIFF's walk after the data chunk, with the pad bytes, to the RIFF's end.
static bool riff_finds_no_more_sound(const uint8_t* d, uint64_t riff_end, uint64_t p) {
    while (p + 8 <= riff_end) {
        if (is_sound_chunk(d + p)) {
            return false;
        }
        const uint32_t len = u32(d + p + 4);
        p += 8 + uint64_t(len) + (len & 1);
    }
    return true;
}

// The loader reads chunk after chunk without RIFF's pad bytes and past the
// RIFF's end, so a file passes only where its walk and RIFF's agree: one fmt
// chunk, then one data chunk, inside the file and the RIFF, with no odd-sized
// chunk before the data (the two walks would part there), and after the data
// no further fmt or data chunk in either walk.
bool wav_is_loadable(const uint8_t* d, size_t size) {
    if (size < 12 || !tag_is(d, "RIFF") || !tag_is(d + 8, "WAVE")) {
        return false;
    }
    const uint64_t riff_end = uint64_t(u32(d + 4)) + 8;
    if (riff_end > size) {
        return false;
    }
    bool have_fmt = false;
    uint32_t frame_bytes = 0, sample_bits = 0;
    size_t p = 12;
    while (p + 8 <= size) {
        const uint8_t* id = d + p;
        const uint32_t len = u32(d + p + 4);
        const size_t body = p + 8;
        if (body + uint64_t(len) > size) {
            return false;
        }
        const size_t end = body + len;
        if (tag_is(id, "fmt ")) {
            if (have_fmt || len < 16 || (len & 1)) {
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
            sample_bits = bits;
            have_fmt = true;
        } else if (tag_is(id, "data")) {
            if (!have_fmt || len < frame_bytes || end > riff_end) {
                return false;
            }
            if (len % frame_bytes != 0) {
                // The loader drops a partial last frame of 16-bit samples but
                // makes a whole frame of 8-bit stereo's odd byte, half of it
                // never written. Either way it reads on from inside or past
                // that frame: only the pad byte may follow.
                return sample_bits == 16 && end + 1 >= size;
            }
            return loader_finds_no_more_sound(d, size, end) &&
                   riff_finds_no_more_sound(d, riff_end, end + (len & 1));
        } else if (len & 1) {
            return false;
        }
        p = end;
    }
    return false;
}

// ---- Files ----------------------------------------------------------------

// The whole file, if it can be read and is not over the cap.
static bool read_media_file(const char* path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        return false;
    }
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
    return !too_big && !read_error;
}

bool media_file_is_loadable(const char* path, MediaKind kind) {
    std::vector<uint8_t> bytes;
    if (!read_media_file(path, bytes)) {
        return false;
    }
    return kind == MediaKind::bmp ? bmp_is_loadable(bytes.data(), bytes.size())
                                  : wav_is_loadable(bytes.data(), bytes.size());
}

bool loadable_bmp_size(const char* path, int& w, int& h) {
    std::vector<uint8_t> bytes;
    BmpHeader b{};
    if (!read_media_file(path, bytes) || !bmp_is_loadable(bytes.data(), bytes.size()) ||
        !read_bmp_header(bytes.data(), bytes.size(), b)) {
        return false;
    }
    w = b.w;
    h = b.h;
    return true;
}
