#pragma once

// A compiled gettext catalogue (.mo) checked before gettext is given it:
// glibc trusts the file's offsets and lengths, so a truncated or damaged
// one makes it read past the file or hand back garbage. Also the check of
// one translation against its text.
#include <cstddef>

// Whether the bytes are a whole catalogue gettext can read safely: the
// magic number in either byte order, format revision 0, the two string
// tables and the hash table inside the file, every string inside it and
// ended by a NUL, every hash entry naming a string that exists.
bool catalogue_is_sound(const unsigned char* data, std::size_t size);

// Whether `translation` may stand for `text`: valid UTF-8, no control
// character but a line break, not empty where the text is not, and the
// same printf conversions (flags aside) in the same order.
bool translation_fits(const char* text, const char* translation);
