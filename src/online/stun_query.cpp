// A binding request sent from the link's own socket, so that the address
// the server sees is the one the other game must send to.
#include "stun_query.h"

#include "stun_message.h"
#include "translation.h"

#include <chrono>
#include <sodium.h>
#include <vector>

// Asks a STUN server for the link's outside address and waits for the matching answer. ask_stun
// resolves the server, then alternates between sending the request when it is due and taking one
// datagram, until read_stun_answer accepts one or the time is up.
static const int ASK_AGAIN_MS = 250;
static const int LOOK_MS = 10;

bool is_stun_datagram(const uint8_t* data, size_t size) {
    return looks_like_stun(data, size);
}

bool ask_stun(NetLink* link, const std::string& server, int port, int timeout_ms, LinkAddress& seen,
              std::string& why) {
    const std::string where = server + ":" + std::to_string(port);
    LinkAddress to;
    if (!resolve_ipv4(server, port, to)) {
        why = tr("nie znam serwera STUN ") + where + tr(" (--stun HOST[:PORT] wybiera inny)");
        return false;
    }
    uint8_t id[12];
    // One random id serves all the repeats, so a late answer to an earlier request still counts
    // while an unrelated one does not.
    randombytes_buf(id, sizeof id);
    const std::vector<uint8_t> request = stun_binding_request(id);
    using Clock = std::chrono::steady_clock;
    // Counted from after the name lookup, on a steady clock that changes of the system's time do
    // not move.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Clock::time_point next_send = Clock::now();
    std::vector<uint8_t> answer;
    while (Clock::now() < until) {
        if (Clock::now() >= next_send) {
            // Lost on the way, asked again.
            send_datagram(link, to, request);
            next_send = Clock::now() + std::chrono::milliseconds(ASK_AGAIN_MS);
        }
        // Kept apart from `seen`, since the reader may fill them in before it refuses a damaged
        // answer.
        uint32_t ip = 0;
        uint16_t p = 0;
        if (take_foreign_datagram(link, LOOK_MS, answer) &&
            read_stun_answer(answer.data(), answer.size(), id, ip, p)) {
            seen.ip = ip;
            seen.port = p;
            return true;
        }
    }
    why = tr("serwer STUN ") + where + tr(" nie odpowiedział (--stun HOST[:PORT] wybiera inny)");
    return false;
}
