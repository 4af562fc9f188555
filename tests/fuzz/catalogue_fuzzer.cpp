// The check of a translation catalogue put in place by hand, and of one
// translation against its text: any bytes, no crash, and a catalogue the
// check passes can be read whole as gettext reads it, every table, string
// and hash entry inside the file; read as the game reads it, every lookup,
// and every count's form by its plural rule, inside it too. The same bytes
// as a plural rule, evaluated.
#include "catalogue.h"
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

// Looks up in the catalogue as the game does: each form the game's counts
// ask for, each text, in and out of a context.
static void read_as_the_game(const std::string& bytes) {
    const Catalogue* c = read_catalogue(bytes);
    if (!c) {
        return;
    }
    for (const char* text : {"Dwóch graczy", "%d osoba ogląda", "Serwis", "", "x"}) {
        const char* t = catalogue_text(*c, nullptr, text);
        const char* in_context = catalogue_text(*c, "klawisz", text);
        if ((t && std::strlen(t) > bytes.size()) ||
            (in_context && std::strlen(in_context) > bytes.size())) {
            std::abort();
        }
        for (unsigned long n : {0UL, 1UL, 2UL, 5UL, 22UL, 112UL, 1000001UL}) {
            const char* form = catalogue_plural(*c, nullptr, text, n);
            if (form && std::strlen(form) > bytes.size()) {
                std::abort();
            }
        }
    }
    catalogue_unfit(*c);
    free_catalogue(c);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (catalogue_is_sound(data, size)) {
        read_as_gettext(data, size);
        read_as_the_game(bytes);
    }
    if (size < 512 && std::memchr(data, 0, size) == nullptr) {
        for (unsigned long n : {0UL, 1UL, 3UL, 17UL, 4294967295UL}) {
            plural_form(bytes.c_str(), n);
        }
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
