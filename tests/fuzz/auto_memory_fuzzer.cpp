// Fuzzes the reader of what auto learnt: any bytes read as two memories
// within their bounds (misses never more than flights, flights never past
// the bound), and the file written from them reads back the same.
#include "auto_memory_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AutoMemories read = parse_auto_memories(reinterpret_cast<const char*>(data), size);
    for (const AutoMemory& m : read.by_person_side) {
        if (m.misses < 0 || m.misses > m.flights || m.flights > AUTO_MEMORY_MAX_FLIGHTS) {
            std::abort();
        }
    }
    const std::string text = auto_memories_text(read);
    const AutoMemories again = parse_auto_memories(text.data(), text.size());
    for (int side = 0; side < 2; ++side) {
        if (again.by_person_side[side].misses != read.by_person_side[side].misses ||
            again.by_person_side[side].flights != read.by_person_side[side].flights) {
            std::abort();
        }
    }
    return 0;
}
