// A key's printed character from its X keysym name: see key_character.h.
#include "key_character.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>

// The value's range sets the length: the lead byte's high bits tell how many bytes follow, and
// each of those carries six bits under 0x80. 0xD6 (Ö) gives 0xC3 0x96.
static std::string utf8(std::uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string key_character(const char* keysym_name) {
    const KeySym sym = XStringToKeysym(keysym_name);
    std::uint32_t c = 0;
    // Latin-1's keysyms are their code points; newer ones carry theirs
    // above 0x1000000.
    if ((sym >= 0x21 && sym <= 0x7E) || (sym >= 0xA1 && sym <= 0xFF)) {
        c = static_cast<std::uint32_t>(sym);
    } else if (sym >= 0x1000100 && sym <= 0x110FFFF) {
        // Taking off the offset leaves the code point: 0x1000105 gives 0x105, ą.
        c = static_cast<std::uint32_t>(sym - 0x1000000);
    } else {
        // An unknown name ends here too, as its NoSymbol is 0, and so does Return, 0xFF0D.
        return "";
    }
    KeySym lower = 0, upper = 0;
    XConvertCase(sym, &lower, &upper);
    // Only a capital whose keysym yields a code point replaces c: odiaeresis, 0xF6, becomes 0xD6.
    // With any other, c keeps the character as named.
    if (upper != sym && ((upper >= 0x41 && upper <= 0xDE) || upper >= 0x1000100)) {
        c = upper >= 0x1000100 ? static_cast<std::uint32_t>(upper - 0x1000000)
                               : static_cast<std::uint32_t>(upper);
    }
    return utf8(c);
}
