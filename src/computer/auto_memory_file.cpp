// The auto level's memory, as text: see auto_memory_file.h.
#include "auto_memory_file.h"

#include "data_folder.h"
#include "ini_text.h"

static const char* const FILE_NAME = "auto-level.ini";

AutoMemories parse_auto_memories(const char* text, size_t size) {
    AutoMemories out{};
    if (size > AUTO_MEMORY_FILE_MAX_BYTES) {
        return out;
    }
    // [0], [1] the classic sides, [2], [3] the arcade ones.
    int flights[4] = {-1, -1, -1, -1}, misses[4] = {-1, -1, -1, -1};
    each_ini_value(text, size,
                   [&](std::string_view section, std::string_view name, std::string_view value) {
                       const int side = section == "left"           ? 0
                                        : section == "right"        ? 1
                                        : section == "arcade_left"  ? 2
                                        : section == "arcade_right" ? 3
                                                                    : -1;
                       int n = 0;
                       if (side < 0 || !ini_count(value, 0, AUTO_MEMORY_MAX_FLIGHTS, n)) {
                           return;
                       }
                       if (name == "flights") {
                           flights[side] = n;
                       } else if (name == "misses") {
                           misses[side] = n;
                       }
                   });
    for (int side = 0; side < 4; ++side) {
        if (flights[side] >= 0 && misses[side] >= 0) {
            AutoMemory* sides = side < 2 ? out.by_person_side : out.arcade_by_person_side;
            sides[side % 2] = checked_memory(misses[side], flights[side]);
        }
    }
    return out;
}

std::string auto_memories_text(const AutoMemories& memories) {
    std::string text =
        "# What the computer's auto level has learnt of the person at this keyboard,\n"
        "# for each side they play: how many flights it sent toward them, and how\n"
        "# many of those they missed. paddleball --level auto=new starts afresh.\n";
    const char* names[4] = {"left", "right", "arcade_left", "arcade_right"};
    const bool arcade_played = memories.arcade_by_person_side[0].flights > 0 ||
                               memories.arcade_by_person_side[1].flights > 0;
    for (int side = 0; side < (arcade_played ? 4 : 2); ++side) {
        const AutoMemory* sides =
            side < 2 ? memories.by_person_side : memories.arcade_by_person_side;
        const AutoMemory& m = sides[side % 2];
        text += std::string("\n[") + names[side] + "]\nflights = " + std::to_string(m.flights) +
                "\nmisses = " + std::to_string(m.misses) + "\n";
    }
    return text;
}

AutoMemories load_auto_memories() {
    std::string text;
    return read_state_file(FILE_NAME, AUTO_MEMORY_FILE_MAX_BYTES, text)
               ? parse_auto_memories(text.data(), text.size())
               : AutoMemories{};
}

bool keep_auto_memory(int person_side, Rules rules, const AutoMemory& memory, std::string& why) {
    AutoMemories all = load_auto_memories();
    memory_of(all, rules, person_side) = checked_memory(memory.misses, memory.flights);
    return write_state_file(FILE_NAME, auto_memories_text(all), why);
}
