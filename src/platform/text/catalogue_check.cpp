// The checks of a catalogue and of a translation: see catalogue_check.h.
#include "catalogue_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static const std::uint32_t MO_MAGIC = 0x950412deu;
static const std::size_t HEADER_SIZE = 28; // seven 32-bit words

struct MoReader {
    const unsigned char* data;
    std::size_t size;
    bool swapped;

    // The 32-bit word at `at`; the caller has checked it lies inside.
    std::uint32_t word(std::size_t at) const {
        const unsigned char* p = data + at;
        if (swapped) {
            return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                   std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
        }
        return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 |
               std::uint32_t(p[0]);
    }

    // A table of `count` (length, offset) pairs at `at`, every string of it
    // inside the file with its NUL.
    bool strings_inside(std::uint32_t at, std::uint32_t count) const {
        if (at % 4 != 0 || at > size || (size - at) / 8 < count) {
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t length = word(at + 8u * i);
            const std::uint64_t offset = word(at + 8u * i + 4);
            if (offset + length >= size || data[offset + length] != '\0') {
                return false;
            }
        }
        return true;
    }
};

bool catalogue_is_sound(const unsigned char* data, std::size_t size) {
    if (!data || size < HEADER_SIZE) {
        return false;
    }
    MoReader mo{data, size, false};
    if (mo.word(0) != MO_MAGIC) {
        mo.swapped = true;
        if (mo.word(0) != MO_MAGIC) {
            return false;
        }
    }
    // Revision 0 only: revision 1 adds system-dependent strings, which this
    // game's catalogue never has.
    if (mo.word(4) != 0) {
        return false;
    }
    const std::uint32_t count = mo.word(8);
    const std::uint32_t originals = mo.word(12);
    const std::uint32_t translations = mo.word(16);
    const std::uint32_t hash_size = mo.word(20);
    const std::uint32_t hash_at = mo.word(24);
    if (!mo.strings_inside(originals, count) || !mo.strings_inside(translations, count)) {
        return false;
    }
    if (hash_size != 0) {
        // gettext probes the table by a second hash modulo size - 2.
        if (hash_size < 3 || hash_at % 4 != 0 || hash_at > size ||
            (size - hash_at) / 4 < hash_size) {
            return false;
        }
        for (std::uint32_t i = 0; i < hash_size; ++i) {
            if (mo.word(hash_at + 4u * i) > count) {
                return false;
            }
        }
    }
    return true;
}

// The length of the valid UTF-8 sequence at `s` (a character the line can
// hold), or 0.
static int utf8_character(const unsigned char* s) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return (c >= 0x20 && c != 0x7f) || c == '\n' ? 1 : 0;
    }
    int length = 0;
    std::uint32_t code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        code = c & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (s[i] & 0x3fu);
    }
    static const std::uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        (code >= 0x80 && code < 0xa0)) {
        return 0;
    }
    return length;
}

static bool sound_utf8(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const int n = utf8_character(s);
        if (n == 0) {
            return false;
        }
        s += n;
    }
    return true;
}

// The printf conversions of a text, each as its argument's shape: the
// stars of a width or precision, the length modifier and the conversion
// letter; flags and digits do not change what is read. Listed by the
// argument each reads: in turn, or by its number ("%s"), as glibc's
// printf takes them, all numbered or none. A conversion that is cut off
// or unknown, or %n, a number past the ninth argument or one left out
// below a used one, or stars beside numbers, make the text unusable.
static bool conversions(const char* text, std::vector<std::string>& out) {
    out.clear();
    int numbered = -1; // unknown yet
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        size_t argument = out.size();
        const bool has_number = *p >= '1' && *p <= '9' && p[1] == '$';
        if (numbered >= 0 && numbered != int(has_number)) {
            return false;
        }
        numbered = int(has_number);
        if (has_number) {
            argument = size_t(*p - '1');
            p += 2;
        }
        std::string shape;
        while (*p && std::strchr("-+ #0'", *p)) {
            ++p;
        }
        while ((*p >= '0' && *p <= '9') || *p == '*' || *p == '.' || *p == '$') {
            if (*p == '*' || *p == '$') {
                if (has_number) {
                    return false;
                }
                shape += *p;
            }
            ++p;
        }
        while (*p && std::strchr("hlLqjzt", *p)) {
            shape += *p;
            ++p;
        }
        if (!*p || !std::strchr("diouxXeEfFgGaAcsp", *p)) {
            return false;
        }
        shape += *p;
        if (out.size() <= argument) {
            out.resize(argument + 1);
        }
        if (!out[argument].empty() && out[argument] != shape) {
            return false; // one argument read as two things
        }
        out[argument] = shape;
    }
    for (const std::string& shape : out) {
        if (shape.empty()) {
            return false; // printf cannot skip an argument it is not told of
        }
    }
    return true;
}

bool translation_fits(const char* text, const char* translation) {
    if (!text || !translation || (*translation == '\0' && *text != '\0') ||
        !sound_utf8(translation)) {
        return false;
    }
    std::vector<std::string> wanted, given;
    // A text with a stray % is no format; its translation may have none.
    if (!conversions(text, wanted)) {
        return std::strchr(translation, '%') == nullptr;
    }
    return conversions(translation, given) && given == wanted;
}
