// The auto level's memory, as text: see auto_memory_file.h.
#include "auto_memory_file.h"

#include "data_folder.h"
#include "ini_text.h"

#include <algorithm>

// Turns what the auto level has learnt into ini text and back, and keeps that text in two state
// files, one for the flight and miss counts and one for the arcade reach. Loading builds the whole
// AutoMemories from the counts first, then lays the reach over its arcade half. Keeping is a read,
// change and write: it loads everything, replaces the one entry for the rules and side just
// played, and writes out the full text again. Both parsers gather raw numbers with -1 for unseen,
// and pass them through the checks before they reach the result.
static const char* const FILE_NAME = "auto-level.ini";
static const char* const REACH_FILE_NAME = "auto-reach.ini";

AutoMemories parse_auto_memories(const char* text, size_t size) {
    AutoMemories out{};
    if (size > AUTO_MEMORY_FILE_MAX_BYTES) {
        return out;
    }
    // [0], [1] the classic sides, [2], [3] the arcade ones.
    int flights[4] = {-1, -1, -1, -1}, misses[4] = {-1, -1, -1, -1};
    // A value ini_count turns down leaves its slot as it was, and a name given twice in a section
    // keeps the last accepted value.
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
        // Both counts must have been read, so a section with flights but no misses stays at the
        // empty default.
        if (flights[side] >= 0 && misses[side] >= 0) {
            AutoMemory* sides = side < 2 ? out.by_person_side : out.arcade_by_person_side;
            // Index 3, arcade_right, lands in arcade_by_person_side[1]. Misses go first in the
            // call, and a pair such as 12 misses of 10 flights comes back as an empty memory.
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
    // The classic sections are written even at zero; one arcade side with flights is enough to
    // write both arcade sections.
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

// The number in a name such as `px_at_7`, when it is one of the speeds.
static int speed_named(std::string_view name, std::string_view prefix) {
    // A name shorter than the prefix compares unequal here, so the substr below never starts past
    // the end.
    if (name.substr(0, prefix.size()) != prefix) {
        return -1;
    }
    int speed = 0;
    if (!ini_count(name.substr(prefix.size()), REACH_FIRST_SPEED,
                   REACH_FIRST_SPEED + REACH_SPEEDS - 1, speed)) {
        return -1;
    }
    // An index into the per-speed arrays: with 5 as the first speed, px_at_7 gives 2.
    return speed - REACH_FIRST_SPEED;
}

void parse_auto_reach(const char* text, size_t size, AutoMemories& into) {
    // Too large a text leaves the reach already in `into` untouched.
    if (size > AUTO_MEMORY_FILE_MAX_BYTES) {
        return;
    }
    // Nothing known until read: a count missing makes its speed unknown.
    ReachLearnt read[2];
    for (ReachLearnt& r : read) {
        r.reactions = -1;
        std::fill(r.flights, r.flights + REACH_SPEEDS, -1);
        std::fill(r.reach_px, r.reach_px + REACH_SPEEDS, -1);
        r.reaction_tenths = -1;
    }
    each_ini_value(
        text, size, [&](std::string_view section, std::string_view name, std::string_view value) {
            const int side = section == "arcade_left" ? 0 : section == "arcade_right" ? 1 : -1;
            int n = 0;
            // One range serves all the keys, wide enough for tenths, so a px_at value above
            // REACH_MAX_PX can pass here and is left to checked_reach.
            if (side < 0 || !ini_count(value, 0, 10 * REACH_MAX_PX, n)) {
                return;
            }
            ReachLearnt& r = read[side];
            if (name == "reaction_tenths") {
                r.reaction_tenths = n;
            } else if (name == "reactions") {
                r.reactions = n;
            } else if (const int px = speed_named(name, "px_at_"); px >= 0) {
                r.reach_px[px] = n;
            } else if (const int f = speed_named(name, "flights_at_"); f >= 0) {
                r.flights[f] = n;
            }
        });
    for (int side = 0; side < 2; ++side) {
        // Runs for both sides even if the text had no section for one, so any earlier reach in
        // `into` is replaced.
        into.arcade_by_person_side[side].reach = checked_reach(read[side]);
    }
}

std::string auto_reach_text(const AutoMemories& memories) {
    std::string text =
        "# How far the person at this keyboard reaches by the arcade rules, as the\n"
        "# computer's auto level learnt it: their mean reaction after a return, in\n"
        "# tenths of a tick, and at each speed of the ball (5 to 12 pixels a tick)\n"
        "# how far from where their paddle stood they still returned it, in\n"
        "# pixels, and of how many flights. paddleball --level auto=new starts afresh.\n";
    const char* names[2] = {"arcade_left", "arcade_right"};
    for (int side = 0; side < 2; ++side) {
        const ReachLearnt& r = memories.arcade_by_person_side[side].reach;
        if (reach_is_empty(r)) {
            continue;
        }
        text += std::string("\n[") + names[side] +
                "]\nreaction_tenths = " + std::to_string(r.reaction_tenths) +
                "\nreactions = " + std::to_string(r.reactions) + "\n";
        for (int i = 0; i < REACH_SPEEDS; ++i) {
            // A speed without flights is left out, and reads back as -1, unknown.
            if (r.flights[i] > 0) {
                const std::string speed = std::to_string(REACH_FIRST_SPEED + i);
                text += "px_at_" + speed + " = " + std::to_string(r.reach_px[i]) + "\nflights_at_" +
                        speed + " = " + std::to_string(r.flights[i]) + "\n";
            }
        }
    }
    return text;
}

AutoMemories load_auto_memories() {
    std::string text;
    AutoMemories all = read_state_file(FILE_NAME, AUTO_MEMORY_FILE_MAX_BYTES, text)
                           ? parse_auto_memories(text.data(), text.size())
                           : AutoMemories{};
    if (read_state_file(REACH_FILE_NAME, AUTO_MEMORY_FILE_MAX_BYTES, text)) {
        // Must follow the counts: parse_auto_memories returns a new struct, which would drop a
        // reach filled in earlier.
        parse_auto_reach(text.data(), text.size(), all);
    }
    return all;
}

bool keep_auto_memory(int person_side, Rules rules, const AutoMemory& memory, std::string& why) {
    AutoMemories all = load_auto_memories();
    AutoMemory& kept = memory_of(all, rules, person_side);
    // checked_memory builds a new AutoMemory from the two counts alone, so the reach has to be set
    // again after it for the arcade rules.
    kept = checked_memory(memory.misses, memory.flights);
    if (rules == Rules::arcade) {
        kept.reach = checked_reach(memory.reach);
        // The reach goes out first, and a failure returns before the counts file is touched.
        // Classic matches never rewrite the reach file.
        if (!write_state_file(REACH_FILE_NAME, auto_reach_text(all), why)) {
            return false;
        }
    }
    return write_state_file(FILE_NAME, auto_memories_text(all), why);
}
