// Fuzzes the readers of the state folder's files, each given the same
// bytes. What auto learnt: any bytes read as four memories within their
// bounds (misses never more than flights, flights never past the bound),
// and as the arcade reach within its own.
// The level in matches with strangers: two ratings within the scale, and
// one more result keeps them there. Each file written from what was read
// reads back the same.
#include "auto_memory_file.h"
#include "quick_rating.h"
#include "seek_message.h"

#include <cstdlib>

static void check_ratings(const uint8_t* data, size_t size) {
    const QuickRatings read = parse_quick_ratings(reinterpret_cast<const char*>(data), size);
    const std::string text = quick_ratings_text(read);
    const QuickRatings again = parse_quick_ratings(text.data(), text.size());
    const QuickRating* const pairs[2][2] = {{&read.classic, &again.classic},
                                            {&read.arcade, &again.arcade}};
    for (const auto& pair : pairs) {
        const QuickRating& r = *pair[0];
        if (r.level < 0 || r.level > LEVEL_TOP || r.matches < 0 ||
            r.matches > QUICK_RATING_MAX_MATCHES) {
            std::abort();
        }
        // Never rated is written as nothing, and read back as nothing.
        if (r.matches > 0 && (pair[1]->level != r.level || pair[1]->matches != r.matches)) {
            std::abort();
        }
        const QuickRating next =
            rating_after(r, seek_level_of(r, 500), size > 0 ? data[0] * 4 : 0, size % 2 == 0);
        if (next.level < 0 || next.level > LEVEL_TOP || next.matches < 1) {
            std::abort();
        }
    }
}

static bool same_reach(const ReachLearnt& a, const ReachLearnt& b) {
    for (int i = 0; i < REACH_SPEEDS; ++i) {
        if (a.reach_px[i] != b.reach_px[i] || a.flights[i] != b.flights[i]) {
            return false;
        }
    }
    return a.reactions == b.reactions && a.reaction_tenths == b.reaction_tenths;
}

static void check_reach(const uint8_t* data, size_t size) {
    AutoMemories read{};
    parse_auto_reach(reinterpret_cast<const char*>(data), size, read);
    const std::string text = auto_reach_text(read);
    AutoMemories again{};
    parse_auto_reach(text.data(), text.size(), again);
    for (int side = 0; side < 2; ++side) {
        const ReachLearnt& r = read.arcade_by_person_side[side].reach;
        if (!same_reach(r, checked_reach(r)) ||
            !same_reach(r, again.arcade_by_person_side[side].reach)) {
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AutoMemories read = parse_auto_memories(reinterpret_cast<const char*>(data), size);
    const AutoMemory* const kinds[2] = {read.by_person_side, read.arcade_by_person_side};
    for (const AutoMemory* sides : kinds) {
        for (int side = 0; side < 2; ++side) {
            const AutoMemory& m = sides[side];
            if (m.misses < 0 || m.misses > m.flights || m.flights > AUTO_MEMORY_MAX_FLIGHTS) {
                std::abort();
            }
        }
    }
    const std::string text = auto_memories_text(read);
    const AutoMemories again = parse_auto_memories(text.data(), text.size());
    const AutoMemory* const kinds_again[2] = {again.by_person_side, again.arcade_by_person_side};
    for (int k = 0; k < 2; ++k) {
        for (int side = 0; side < 2; ++side) {
            if (kinds_again[k][side].misses != kinds[k][side].misses ||
                kinds_again[k][side].flights != kinds[k][side].flights) {
                std::abort();
            }
        }
    }
    check_ratings(data, size);
    check_reach(data, size);
    return 0;
}
