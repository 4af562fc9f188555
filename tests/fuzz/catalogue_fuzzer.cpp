// The check of a translation catalogue put in place by hand, and of one
// translation against its text: any bytes, no crash, and a catalogue the
// check passes can be read whole as gettext reads it, every table, string
// and hash entry inside the file.
#include "catalogue_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static std::uint32_t word(const std::uint8_t* d, size_t at, bool swapped) {
    const std::uint8_t* p = d + at;
    return swapped ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                         std::uint32_t(p[2]) << 8 | p[3]
                   : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                         std::uint32_t(p[1]) << 8 | p[0];
}

// Reads what gettext reads: each string up to its NUL, each hash entry.
static void read_as_gettext(const std::uint8_t* d, size_t size) {
    const bool swapped = word(d, 0, false) != 0x950412deu;
    const std::uint32_t n = word(d, 8, swapped);
    size_t total = 0;
    for (int table : {12, 16}) {
        const std::uint32_t at = word(d, static_cast<size_t>(table), swapped);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t length = word(d, at + 8u * i, swapped);
            const std::uint32_t offset = word(d, at + 8u * i + 4, swapped);
            const char* s = reinterpret_cast<const char*>(d + offset);
            if (std::strlen(s) > length) {
                std::abort(); // a NUL at the length's end, or before it
            }
            total += length;
        }
    }
    const std::uint32_t hash_size = word(d, 20, swapped), hash_at = word(d, 24, swapped);
    for (std::uint32_t i = 0; i < hash_size; ++i) {
        if (word(d, hash_at + 4u * i, swapped) > n) {
            std::abort();
        }
    }
    (void)size;
    (void)total;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (catalogue_is_sound(data, size)) {
        read_as_gettext(data, size);
    }
    // The same bytes as a text and its translation, split at the first NUL.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\0');
    if (cut != std::string::npos) {
        const std::string text = all.substr(0, cut);
        const std::string translation = all.substr(cut + 1);
        if (translation.find('\0') == std::string::npos) {
            translation_fits(text.c_str(), translation.c_str());
        }
    }
    return 0;
}
