/*
 * Builds BMP and WAV images in memory by appending little-endian fields to a byte vector, with no
 * file access. Lengths and offsets known only later go in as zeros and are patched by position
 * once the bytes they count exist, so the order of appends matters. Overrides change only what a
 * header claims or cut the result, and nothing here checks that the fields agree.
 */
#include "crafted_media.h"

#include <algorithm>

static void put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
static void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, v & 0xffff);
    put16(o, v >> 16);
}
// Overwrites four bytes in place, so at + 4 must not exceed the size.
static void set32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        o[at + i] = uint8_t(v >> (8 * i));
    }
}

std::vector<uint8_t> build_bmp(const BmpFields& s) {
    std::vector<uint8_t> o;
    o.push_back(uint8_t(s.signature[0]));
    o.push_back(uint8_t(s.signature[1]));
    put32(o, 0); // file size, filled in below
    put32(o, 0);
    put32(o, 0); // pixel offset, filled in below
    put32(o, s.info_size);
    const int entries =
        s.palette_entries >= 0 ? s.palette_entries : (s.bits <= 8 ? 1 << s.bits : 0);
    if (s.info_size == 12) {
        put16(o, uint32_t(s.w));
        put16(o, uint32_t(s.h));
        put16(o, s.planes);
        put16(o, s.bits);
    } else {
        put32(o, uint32_t(s.w));
        put32(o, uint32_t(s.h));
        put16(o, s.planes);
        put16(o, s.bits);
        put32(o, s.compression);
        put32(o, 0);
        put32(o, 2835);
        put32(o, 2835);
        put32(o, uint32_t(s.colours_used >= 0 ? s.colours_used : entries));
        put32(o, 0);
        // The fields above fill exactly 40 bytes; a larger info_size gets zeros up to its end.
        while (o.size() < 14 + s.info_size) {
            o.push_back(0);
        }
    }
    for (uint32_t m : s.masks) {
        put32(o, m);
    }
    for (int i = 0; i < entries; ++i) {
        // 37 is odd, so the wrapped values differ for all 256 possible entries.
        const uint8_t c = uint8_t(i * 37);
        o.insert(o.end(), {c, uint8_t(255 - c), uint8_t(c / 2)});
        if (s.info_size != 12) {
            o.push_back(0);
        }
    }
    o.insert(o.end(), size_t(s.spare), 0xA5);
    // Taken before any pixel is added: 14 + 40 = 54 for the default image.
    set32(o, 10, uint32_t(int32_t(o.size()) + s.offset_change));
    if (s.compression == 1 || s.compression == 2) {
        o.insert(o.end(), s.rle.begin(), s.rle.end());
    } else {
        // Rows are padded to four bytes: 6 pixels of 24 bits are 144 bits, so 20 bytes.
        const size_t row = (size_t(s.w) * s.bits + 31) / 32 * 4;
        const bool indexed = s.bits <= 8 && entries > 0;
        const size_t colours = indexed ? size_t(std::min(entries, 1 << s.bits)) : 0;
        for (size_t i = 0; i < row * size_t(s.h > 0 ? s.h : -s.h); ++i) {
            uint8_t byte = uint8_t(i * 7);
            if (indexed) {
                byte = 0;
                // Packs pixels from the high bits down. With 4 bits and 16 colours, i = 1 gives 7
                // and then 19 % 16 = 3, so 0x73.
                for (int k = 0; k < 8; k += s.bits) {
                    byte = uint8_t(byte << s.bits | (i * 7 + size_t(k) * 3) % colours);
                }
            }
            o.push_back(byte);
        }
    }
    // Set before the trim, so a cut file still claims its full size.
    set32(o, 2, uint32_t(o.size()));
    o.resize(o.size() - size_t(s.trim));
    return o;
}

std::vector<uint8_t> rle_rows(int w, int h, bool four_bit) {
    std::vector<uint8_t> r;
    for (int y = 0; y < h; ++y) {
        // A run of w pixels, then 0, 0 to end the line. The count is one byte, so w must be 1 to
        // 255.
        r.insert(r.end(), {uint8_t(w), uint8_t(four_bit ? 0x12 : y + 1), 0, 0});
    }
    r.insert(r.end(), {0, 1});
    return r;
}

static void put_chunk(std::vector<uint8_t>& o, const WavChunk& c) {
    o.insert(o.end(), c.id.begin(), c.id.end());
    put32(o, uint32_t(c.length >= 0 ? c.length : int64_t(c.body.size())));
    o.insert(o.end(), c.body.begin(), c.body.end());
    // The pad follows the real body size, even when length claims another, and is not counted in
    // it.
    if (c.pad && (c.body.size() & 1)) {
        o.push_back(0);
    }
}

std::vector<uint8_t> build_wav(const WavFields& s) {
    std::vector<uint8_t> o(s.riff.begin(), s.riff.end());
    put32(o, 0);
    o.insert(o.end(), s.wave.begin(), s.wave.end());
    for (const WavChunk& c : s.before_fmt) {
        put_chunk(o, c);
    }
    const uint32_t frame = uint32_t(s.channels) * s.bits / 8;
    WavChunk fmt{"fmt ", {}};
    put16(fmt.body, s.format);
    put16(fmt.body, s.channels);
    put32(fmt.body, s.rate);
    const uint32_t align = s.block_align >= 0 ? uint32_t(s.block_align) : frame;
    put32(fmt.body, s.rate * align);
    put16(fmt.body, align);
    put16(fmt.body, s.bits);
    // A fmt_len under 16 cuts fields off; a longer one adds zeros.
    fmt.body.resize(size_t(s.fmt_len), 0);
    WavChunk data{"data", {}, s.data_pad};
    // Sized by frame, not align, so block_align alters only the header: 50 * 2 = 100 bytes by
    // default.
    for (uint32_t i = 0; i < s.frames * frame; ++i) {
        data.body.push_back(uint8_t(i * 13));
    }
    data.body.insert(data.body.end(), s.data_tail.begin(), s.data_tail.end());
    if (!s.data_first && !s.no_fmt) {
        put_chunk(o, fmt);
    }
    for (const WavChunk& c : s.between) {
        put_chunk(o, c);
    }
    const size_t data_at = o.size();
    put_chunk(o, data);
    if (s.data_len >= 0) {
        // The length sits after the four-byte id; the body keeps its true size.
        set32(o, data_at + 4, uint32_t(s.data_len));
    }
    if (s.data_first && !s.no_fmt) {
        put_chunk(o, fmt);
    }
    for (const WavChunk& c : s.after_data) {
        put_chunk(o, c);
    }
    set32(o, 4, uint32_t(int64_t(o.size()) - 8 + s.riff_len_change));
    return o;
}

std::vector<uint8_t> with_riff_tail(std::vector<uint8_t> wav, const std::vector<uint8_t>& tail) {
    wav.insert(wav.end(), tail.begin(), tail.end());
    // Replaces any riff_len_change made earlier.
    set32(wav, 4, uint32_t(wav.size() - 8));
    return wav;
}
