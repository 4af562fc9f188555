// Fuzzes what a network game reads from the other: any datagram is refused
// or read, a read one writes back to the same bytes, and inputs taken into
// a running match keep it inside its window: no tick beyond what can be
// kept, no wait forced, no allocation.
// The input is a series of datagrams, each a length byte and its bytes,
// with a tick of the match run between two.
#include "net_message.h"
#include "rollback.h"

#include <cstdlib>

static const GameAssets& sizes() {
    static SizeOnlyImages images(RuleSizes{15, 15, 20, 80, 20, 80});
    return images.assets;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MatchState start;
    init_match(start);
    static Rollback rb; // large: kept out of the fuzzer's stack
    init_rollback(rb, 1 + static_cast<int>(size % 2), static_cast<int>(size % 3), start);
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* m = data + at + 1;
        at += 1 + n;
        NetHello hello;
        NetInputs in;
        bool held = false;
        const uint8_t kind = message_kind(m, n);
        if (decode_hello(m, n, hello)) {
            if (encode_hello(hello) != std::vector<uint8_t>(m, m + n)) {
                std::abort();
            }
            hello_difference(hello, hello);
        } else if (decode_inputs(m, n, in)) {
            if (encode_inputs(in) != std::vector<uint8_t>(m, m + n)) {
                std::abort();
            }
            const uint32_t ticks = rb.ticks;
            take_inputs(rb, in);
            if (rb.ticks != ticks || rb.acked > rb.local_known ||
                rb.remote_known > rb.confirmed + NET_WINDOW) {
                std::abort();
            }
            TickCues late;
            correct(rb, sizes(), late);
        } else if (!decode_hold(m, n, held) && !decode_start(m, n) && !decode_rematch(m, n, held) &&
                   kind != 0) {
            std::abort(); // a kind named for bytes no decoder reads
        }
        if (can_run_tick(rb)) {
            TickCues live;
            run_next_tick(rb, sizes(), input_of_bits(static_cast<uint8_t>(n)), live);
        }
        if (rb.ticks > rb.remote_known + NET_MAX_AHEAD || rb.confirmed > rb.ticks) {
            std::abort();
        }
    }
    return 0;
}
