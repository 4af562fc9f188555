/*
 * Decodes BMP and WAV bytes by the rules of their formats, without the library, and compares the
 * result with what the library's loaders make of the same bytes. For a picture, the header and
 * palette are read first, then the runs or rows fill pixels that start out undefined, and the
 * comparison skips those that stay so. For a sound, a walk over the chunks yields the whole frames
 * of the first data chunk behind a fmt. The functions that load a file need the same bytes already
 * written to the path. An empty string means no difference.
 */
#include "media_reference.h"

#include <algorithm>
#include <cstdio>
#include <functional>

// Little-endian: the bytes 34 12 give 0x1234. Nothing is checked here, so the caller has to know
// that at + 1 lies inside d, or at + 3 for le32.
static uint32_t le16(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8;
}
static uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return le16(d, at) | le16(d, at + 2) << 16;
}

// One channel of a pixel through its mask, widened to 8 bits.
static bool channel(uint32_t value, uint32_t mask, uint8_t& out, uint8_t& bits) {
    // A mask of 0 has no lowest set bit, so the search below would shift past the width of the
    // type.
    if (mask == 0) {
        return false;
    }
    int shift = 0, n = 0;
    while (!(mask >> shift & 1)) {
        ++shift;
    }
    while (mask >> (shift + n) & 1) {
        ++n;
    }
    // Narrow channels move up and leave their low bits 0. With the mask 0x07E0 the shift is 5 and
    // n is 6, so a full green of 63 becomes 252, not 255. The 6 goes into bits, so that the
    // comparison asks for no more than that.
    const uint32_t c = (value & mask) >> shift;
    out = uint8_t(n >= 8 ? c >> (n - 8) : c << (8 - n));
    bits = uint8_t(std::min(n, 8));
    return true;
}

namespace {
// compression and used start at 0 because the 12-byte header has no such fields. The other numbers
// mean something only after read_layout has returned true.
struct Layout {
    uint32_t offset, info, compression = 0, used = 0;
    int w, h, bits;
    std::vector<ReferencePixel> palette;
};
} // namespace

static bool read_layout(const std::vector<uint8_t>& d, Layout& l) {
    // 26 is the 14-byte file header plus the smaller info header of 12. The 40-byte header ends at
    // 54, which is tested where it is read.
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') {
        return false;
    }
    l.offset = le32(d, 10);
    l.info = le32(d, 14);
    if (l.info == 40 && d.size() >= 54) {
        l.w = int(le32(d, 18));
        l.h = int(le32(d, 22));
        l.bits = int(le16(d, 28));
        l.compression = le32(d, 30);
        l.used = le32(d, 46);
    } else if (l.info == 12) {
        l.w = int(le16(d, 18));
        l.h = int(le16(d, 20));
        l.bits = int(le16(d, 24));
    } else {
        return false;
    }
    // Bounding the offset by the file size lets the palette loop below read without a size test of
    // its own. A negative height, the mark of a top-down image, isn't decoded.
    if (l.w <= 0 || l.h <= 0 || l.offset > d.size()) {
        return false;
    }
    // The declared colours, or all of them, as far as the gap before the
    // pixels holds them.
    if (l.bits <= 8) {
        const size_t entry = l.info == 40 ? 4 : 3;
        // With 200 colours declared but 16 entries behind a 40-byte header, the offset is 54 + 64
        // = 118. A 17th entry would end at 122, so the palette ends at 16.
        const size_t count = l.used ? l.used : size_t(1) << l.bits;
        for (size_t i = 0, at = 14 + l.info; i < count && at + entry <= l.offset;
             ++i, at += entry) {
            ReferencePixel p;
            p.defined = true;
            p.b = d[at];
            p.g = d[at + 1];
            p.r = d[at + 2];
            l.palette.push_back(p);
        }
    }
    return true;
}

// The runs of an RLE8 or RLE4 image; what lies outside the image is dropped.
static void decode_rle(const std::vector<uint8_t>& d, const Layout& l,
                       const std::function<void(int, int, uint32_t)>& put) {
    const bool four = l.compression == 2;
    int x = 0, y = 0;
    size_t p = l.offset;
    // In RLE4 a byte holds two pixels, the high half first: the run 5, 0x12 gives 1, 2, 1, 2, 1.
    auto nibble = [&](uint8_t byte, int i) {
        return four ? (i % 2 ? byte & 15 : byte >> 4) : byte;
    };
    // Fewer than two bytes left also ends the image, so a stream without its end marker still
    // gives the pixels it holds.
    while (p + 2 <= d.size()) {
        const int n = d[p], v = d[p + 1];
        p += 2;
        if (n > 0) {
            for (int i = 0; i < n; ++i) {
                put(x++, y, uint32_t(nibble(uint8_t(v), i)));
            }
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            if (p + 2 > d.size()) {
                return;
            }
            // A delta moves without drawing, so the pixels passed over stay undefined and aren't
            // compared.
            x += d[p];
            y += d[p + 1];
            p += 2;
        } else {
            // v is at least 3 here and counts pixels. Literal runs are padded to an even number of
            // bytes: 5 pixels of RLE4 take 3 bytes, and p moves on by 4.
            const size_t bytes = four ? size_t(v + 1) / 2 : size_t(v);
            for (int i = 0; i < v && p + size_t(four ? i / 2 : i) < d.size(); ++i) {
                put(x++, y, uint32_t(nibble(d[p + size_t(four ? i / 2 : i)], i)));
            }
            p += bytes + (bytes & 1);
        }
    }
}

bool decode_bmp_reference(const std::vector<uint8_t>& d, ReferenceImage& image) {
    Layout l;
    if (!read_layout(d, l)) {
        return false;
    }
    image.w = l.w;
    image.h = l.h;
    image.pixels.assign(size_t(l.w) * size_t(l.h), ReferencePixel{});
    // Rows count up from the bottom in the file.
    auto at = [&](int x, int y) -> ReferencePixel* {
        if (x < 0 || x >= l.w || y < 0 || y >= l.h) {
            return nullptr;
        }
        return &image.pixels[size_t(l.h - 1 - y) * size_t(l.w) + size_t(x)];
    };
    auto put_index = [&](int x, int y, uint32_t i) {
        ReferencePixel* p = at(x, y);
        // An index beyond the palette leaves the pixel undefined, just as a position outside the
        // image is ignored.
        if (p && i < l.palette.size()) {
            *p = l.palette[i];
        }
    };
    if (l.compression == 1 || l.compression == 2) {
        decode_rle(d, l, put_index);
        return true;
    }
    uint32_t masks[3] = {0, 0, 0};
    // The masks fill bytes 54 to 65. A file too short for them falls through to the next branch,
    // which refuses it because compression is still 3.
    if (l.compression == 3 && d.size() >= 66) {
        masks[0] = le32(d, 54);
        masks[1] = le32(d, 58);
        masks[2] = le32(d, 62);
    } else if (l.compression != 0) {
        return false;
    } else if (l.bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (l.bits == 24 || l.bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    // Rows are padded to a multiple of 4 bytes: 6 pixels at 24 bits are 144 bits, and (144 + 31) /
    // 32 * 4 = 20 bytes, of which 18 are used.
    const size_t row = (size_t(l.w) * size_t(l.bits) + 31) / 32 * 4;
    for (int y = 0; y < l.h; ++y) {
        const size_t start = l.offset + row * size_t(y);
        for (int x = 0; x < l.w; ++x) {
            const size_t bit = size_t(x) * size_t(l.bits);
            // Tests the end of this pixel and not of the row, so padding cut off behind the last
            // pixel is no error.
            if (start + (bit + size_t(l.bits) + 7) / 8 > d.size()) {
                return false;
            }
            if (l.bits <= 8) {
                const uint32_t byte = d[start + bit / 8];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - l.bits - int(bit % 8);
                put_index(x, y, (byte >> shift) & ((1u << l.bits) - 1));
                continue;
            }
            uint32_t v = 0;
            for (int k = 0; k < l.bits / 8; ++k) {
                v |= uint32_t(d[start + bit / 8 + size_t(k)]) << (8 * k);
            }
            ReferencePixel& p = *at(x, y);
            if (!channel(v, masks[0], p.r, p.bits_r) || !channel(v, masks[1], p.g, p.bits_g) ||
                !channel(v, masks[2], p.b, p.bits_b)) {
                return false;
            }
            p.defined = true;
        }
    }
    return true;
}

std::string image_difference(BITMAP* loaded, const RGB* palette, const ReferenceImage& image) {
    if (loaded->w != image.w || loaded->h != image.h) {
        return "size " + std::to_string(loaded->w) + "x" + std::to_string(loaded->h);
    }
    const int depth = bitmap_color_depth(loaded);
    // What the loaded bitmap keeps of each channel.
    const int keep_r = depth == 8 ? 6 : depth <= 16 ? 5 : 8;
    const int keep_g = depth == 8 ? 6 : depth == 15 ? 5 : depth == 16 ? 6 : 8;
    const int keep_b = keep_r;
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) {
            const ReferencePixel& want = image.pixels[size_t(y) * size_t(image.w) + size_t(x)];
            if (!want.defined) {
                continue;
            }
            const int c = getpixel(loaded, x, y);
            int r, g, b;
            if (depth == 8) {
                r = palette[c].r << 2;
                g = palette[c].g << 2;
                b = palette[c].b << 2;
            } else {
                r = getr_depth(depth, c);
                g = getg_depth(depth, c);
                b = getb_depth(depth, c);
            }
            // Compares just the top bits that both sides have. A 5-bit red of 31 is 248 in the
            // reference; if the library widens it to 255, both still give 31 after the shift by 3.
            auto same = [](int got, int wanted, int bits, int kept) {
                const int k = std::min(bits, kept);
                return got >> (8 - k) == wanted >> (8 - k);
            };
            if (!same(r, want.r, want.bits_r, keep_r) || !same(g, want.g, want.bits_g, keep_g) ||
                !same(b, want.b, want.bits_b, keep_b)) {
                char text[120];
                std::snprintf(text, sizeof text, "pixel %d,%d is %d,%d,%d, not %d,%d,%d", x, y, r,
                              g, b, want.r, want.g, want.b);
                return text;
            }
        }
    }
    return "";
}

bool decode_wav_reference(const std::vector<uint8_t>& d, ReferenceSound& sound) {
    if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF") {
        return false;
    }
    // The RIFF length doesn't count its own id and length, hence the 8. Taking the smaller end
    // leaves out chunks behind the RIFF and keeps the walk inside a file shorter than declared.
    const size_t end = std::min<size_t>(d.size(), size_t(le32(d, 4)) + 8);
    bool have_fmt = false;
    for (size_t p = 12; p + 8 <= end;) {
        const std::string id(d.begin() + long(p), d.begin() + long(p) + 4);
        const size_t len = le32(d, p + 4), body = p + 8;
        if (body + len > d.size()) {
            return false;
        }
        if (id == "fmt " && len >= 16) {
            sound.channels = int(le16(d, body + 2));
            sound.rate = int(le32(d, body + 4));
            sound.bits = int(le16(d, body + 14));
            // Until this is set a data chunk is passed over, as its frame size isn't known yet.
            have_fmt = sound.channels > 0 && sound.bits > 0;
        } else if (id == "data" && have_fmt) {
            const size_t frame = size_t(sound.channels * sound.bits / 8);
            // Whole frames only: 101 bytes of 16-bit mono give 101 / 2 * 2 = 100.
            sound.data.assign(d.begin() + long(body), d.begin() + long(body + len / frame * frame));
            return true;
        }
        // Steps over the pad byte of an odd chunk: a length of 51 moves on by 52 from the body.
        p = body + len + (len & 1);
    }
    return false;
}

std::string sound_difference(const SAMPLE* s, const ReferenceSound& want) {
    const size_t frame = size_t(want.channels * want.bits / 8);
    if (s->bits != want.bits || (s->stereo != 0) != (want.channels == 2) || s->freq != want.rate ||
        size_t(s->len) != want.data.size() / frame) {
        return "format " + std::to_string(s->bits) + " bits, " + std::to_string(s->len) +
               " frames at " + std::to_string(s->freq) + " Hz";
    }
    // Counts single samples and not frames, so both channels of a stereo sound are compared, in
    // the order in which they alternate.
    for (size_t i = 0; i < want.data.size() / (want.bits / 8); ++i) {
        // The library keeps 16-bit samples unsigned.
        const uint32_t got = want.bits == 8 ? static_cast<const uint8_t*>(s->data)[i]
                                            : static_cast<const uint16_t*>(s->data)[i];
        // Flipping the top bit maps signed to unsigned: 0 becomes 0x8000, and -1, stored as
        // 0xFFFF, becomes 0x7FFF. 8-bit WAV samples are unsigned already.
        const uint32_t wanted = want.bits == 8 ? want.data[i] : le16(want.data, 2 * i) ^ 0x8000;
        if (got != wanted) {
            return "sample " + std::to_string(i) + " is " + std::to_string(got) + ", not " +
                   std::to_string(wanted);
        }
    }
    return "";
}

std::string loaded_image_difference(const std::string& path, const std::vector<uint8_t>& bytes) {
    ReferenceImage want;
    if (!decode_bmp_reference(bytes, want)) {
        return "no reference decode";
    }
    PALETTE palette;
    // load_bmp writes the file's colours into this array; starting from default_palette gives the
    // entries a known value before that.
    std::copy(default_palette, default_palette + PAL_SIZE, palette);
    BITMAP* b = load_bmp(path.c_str(), palette);
    if (!b) {
        return "the loader refused it";
    }
    const std::string difference = image_difference(b, palette, want);
    destroy_bitmap(b);
    return difference;
}

std::string loaded_sound_difference(const std::string& path, const std::vector<uint8_t>& bytes) {
    ReferenceSound want;
    if (!decode_wav_reference(bytes, want)) {
        return "no reference decode";
    }
    SAMPLE* s = load_sample(path.c_str());
    if (!s) {
        return "the loader refused it";
    }
    const std::string difference = sound_difference(s, want);
    destroy_sample(s);
    return difference;
}
