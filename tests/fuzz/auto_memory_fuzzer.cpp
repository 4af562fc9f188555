// Fuzzes the reader of what auto learnt: any bytes read as four memories
// within their bounds (misses never more than flights, flights never past
// the bound), and the file written from them reads back the same.
#include "auto_memory_file.h"

#include <cstdlib>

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
    return 0;
}
