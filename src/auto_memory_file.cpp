// The auto level's memory, as text: see auto_memory_file.h.
#include "auto_memory_file.h"

#include "atomic_file.h"
#include "data_folder.h"

#include <cstring>

// Turns each side's counts of flights and misses into a small sectioned text and back, and keeps
// that text in the game's state folder. Loading finds the folder, reads the file up to a size
// limit and parses it; a failure before parsing gives default memories instead of an error. Saving
// loads the file again, replaces one side and writes both, so the other side's counts are carried
// over. Counts go through checked_memory both when parsed and before they are saved.
static const char* const FILE_NAME = "auto-level.ini";
// Also keeps count_of within an int: six digits reach 999999 at most.
static const int MAX_DIGITS = 6; // the counts stay far below a million

static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// One line without its newline, spaces around it dropped.
static void trim(const char*& begin, const char*& end) {
    while (begin < end && is_space(*begin)) {
        ++begin;
    }
    while (end > begin && is_space(end[-1])) {
        --end;
    }
}

// The span has no terminator, so its length is compared first; that also stops "miss" from
// matching "misses".
static bool same_text(const char* begin, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// A count in plain decimal, no sign, at most MAX_DIGITS digits.
static bool count_of(const char* begin, const char* end, int& out) {
    if (begin == end || end - begin > MAX_DIGITS) {
        return false;
    }
    int n = 0;
    for (const char* c = begin; c < end; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        n = n * 10 + (*c - '0');
    }
    out = n;
    return true;
}

AutoMemories parse_auto_memories(const char* text, size_t size) {
    AutoMemories out{};
    if (size > AUTO_MEMORY_FILE_MAX_BYTES) {
        return out;
    }
    // -1 means not read yet, which keeps a missing count apart from a true 0.
    int flights[2] = {-1, -1}, misses[2] = {-1, -1};
    int section = -1; // 0 left, 1 right, -1 none of ours
    const char* const stop = text + size;
    for (const char* line = text; line < stop;) {
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', stop - line));
        const char* end = eol ? eol : stop;
        const char* begin = line;
        // Moved on before the line is examined, so every `continue` below lands on the next one. A
        // last line without a newline ends at `stop`.
        line = eol ? eol + 1 : stop;
        trim(begin, end);
        if (begin == end || *begin == '#' || *begin == ';') {
            continue;
        }
        if (*begin == '[') {
            // An unknown section gives -1, so its entries are skipped and not credited to the side
            // before it.
            section = same_text(begin, end, "[left]")    ? 0
                      : same_text(begin, end, "[right]") ? 1
                                                         : -1;
            continue;
        }
        const char* eq = static_cast<const char*>(std::memchr(begin, '=', end - begin));
        if (section < 0 || !eq) {
            continue;
        }
        const char* name_end = eq;
        const char* value = eq + 1;
        const char* name = begin;
        trim(name, name_end);
        trim(value, end);
        int n = 0;
        // A malformed count is ignored and leaves an earlier good one standing; when a name
        // repeats, the last good value wins.
        if (!count_of(value, end, n)) {
            continue;
        }
        if (same_text(name, name_end, "flights")) {
            flights[section] = n;
        } else if (same_text(name, name_end, "misses")) {
            misses[section] = n;
        }
    }
    for (int side = 0; side < 2; ++side) {
        // A side needs both counts: with flights = 12 and no misses line, it keeps its default
        // memory.
        if (flights[side] >= 0 && misses[side] >= 0) {
            out.by_person_side[side] = checked_memory(misses[side], flights[side]);
        }
    }
    return out;
}

std::string auto_memories_text(const AutoMemories& memories) {
    std::string text =
        "# What the computer's auto level has learnt of the person at this keyboard,\n"
        "# for each side they play: how many flights it sent toward them, and how\n"
        "# many of those they missed. paddleball --level auto=new starts afresh.\n";
    const char* names[2] = {"left", "right"};
    for (int side = 0; side < 2; ++side) {
        const AutoMemory& m = memories.by_person_side[side];
        // The section and count names must stay those parse_auto_memories looks for, or saved
        // counts would be skipped on loading.
        text += std::string("\n[") + names[side] + "]\nflights = " + std::to_string(m.flights) +
                "\nmisses = " + std::to_string(m.misses) + "\n";
    }
    return text;
}

AutoMemories load_auto_memories() {
    std::string why;
    const std::string folder = game_state_folder(false, why);
    std::string text;
    if (folder.empty() ||
        !read_small_file(folder + "/" + FILE_NAME, AUTO_MEMORY_FILE_MAX_BYTES, text)) {
        return AutoMemories{};
    }
    return parse_auto_memories(text.data(), text.size());
}

bool keep_auto_memory(int person_side, const AutoMemory& memory, std::string& why) {
    const std::string folder = game_state_folder(true, why);
    if (folder.empty()) {
        return false;
    }
    AutoMemories all = load_auto_memories();
    // Side 1 goes to index 0, written as [left]; any other value goes to index 1, [right].
    all.by_person_side[person_side == 1 ? 0 : 1] = checked_memory(memory.misses, memory.flights);
    return write_file_atomically(folder + "/" + FILE_NAME, auto_memories_text(all), why);
}
