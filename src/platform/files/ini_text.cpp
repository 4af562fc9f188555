// The INI text of the game's own files: see ini_text.h.
#include "ini_text.h"

#include <cstring>

// Splits INI text into lines and hands each key and value to a callback with the section they
// stand in; ini_count then turns such a value into a bounded number. The views passed on point
// into the caller's text, so they last only as long as it does.
static const size_t MAX_DIGITS = 9; // below any int's overflow

static std::string_view trimmed(std::string_view s) {
    const char* spaces = " \t\r";
    const size_t first = s.find_first_not_of(spaces);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(spaces) - first + 1);
}

void each_ini_value(const char* text, size_t size, const IniValueFound& found) {
    std::string_view section;
    const char* const stop = text + size;
    for (const char* line = text; line < stop;) {
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', stop - line));
        const char* end = eol ? eol : stop;
        const std::string_view whole = trimmed(std::string_view(line, end - line));
        line = eol ? eol + 1 : stop;
        if (whole.empty() || whole[0] == '#' || whole[0] == ';') {
            continue;
        }
        if (whole[0] == '[') {
            // A header without its closing bracket must not leave its keys to the section before.
            // No trimmed name can hold a newline, so this one matches no real section.
            section = whole.back() == ']' ? trimmed(whole.substr(1, whole.size() - 2))
                                          : std::string_view("\n"); // none of ours
            continue;
        }
        // Only the first '=' splits: "a=b=c" gives the value "b=c".
        const size_t eq = whole.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        found(section, trimmed(whole.substr(0, eq)), trimmed(whole.substr(eq + 1)));
    }
}

bool ini_count(std::string_view value, int low, int high, int& out) {
    if (value.empty() || value.size() > MAX_DIGITS) {
        return false;
    }
    long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    // Signs were refused above, and out changes only on success.
    if (n < low || n > high) {
        return false;
    }
    out = static_cast<int>(n);
    return true;
}
