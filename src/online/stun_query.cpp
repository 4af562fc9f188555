// A binding request sent from the link's own socket, so that the address
// the server sees is the one the other game must send to.
#include "stun_query.h"

#include "stun_message.h"
#include "translation.h"

#include <chrono>
#include <cstdio>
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

bool ask_stun(NetLink* link, const std::vector<ServerPlace>& servers, int timeout_ms,
              LinkAddress& seen, std::string& why) {
    // One question for them all: its id is what makes an answer this
    // link's, whoever gives it.
    uint8_t id[12];
    randombytes_buf(id, sizeof id);
    const std::vector<uint8_t> request = stun_binding_request(id);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point until = start + std::chrono::milliseconds(timeout_ms);
    std::vector<LinkAddress> asked;
    std::vector<Clock::time_point> next_send;
    size_t next_server = 0;
    std::vector<uint8_t> answer;
    while (Clock::now() < until) {
        // The next server is looked up and asked as well while those asked
        // so far stay silent (its name is looked up only then: a server
        // that answers spares the next one's lookup).
        const Clock::time_point due =
            start + std::chrono::milliseconds(STUN_NEXT_SERVER_MS * static_cast<int>(asked.size()));
        while (next_server < servers.size() && (asked.empty() || Clock::now() >= due)) {
            const ServerPlace& server = servers[next_server++];
            LinkAddress to;
            if (resolve_ipv4(server.host, server.port, to)) {
                asked.push_back(to);
                next_send.push_back(Clock::now());
                break;
            }
        }
        if (asked.empty()) {
            break;
        }
        for (size_t i = 0; i < asked.size(); ++i) {
            if (Clock::now() >= next_send[i]) {
                // Lost on the way, asked again.
                send_datagram(link, asked[i], request);
                next_send[i] = Clock::now() + std::chrono::milliseconds(ASK_AGAIN_MS);
            }
        }
        uint32_t ip = 0;
        uint16_t p = 0;
        if (take_foreign_datagram(link, LOOK_MS, answer) &&
            read_stun_answer(answer.data(), answer.size(), id, ip, p)) {
            seen.ip = ip;
            seen.port = p;
            return true;
        }
    }
    // One server named as one, several as a list.
    const bool one = servers.size() == 1;
    const char* format =
        asked.empty()
            ? (one ? tr("nie znam serwera STUN %s (--stun HOST[:PORT],... wybiera inne)")
                   : tr("nie znam żadnego z serwerów STUN: %s (--stun HOST[:PORT],... wybiera "
                        "inne)"))
            : (one ? tr("serwer STUN %s nie odpowiedział (--stun HOST[:PORT],... wybiera inne)")
                   : tr("żaden z serwerów STUN nie odpowiedział: %s (--stun HOST[:PORT],... "
                        "wybiera inne)"));
    why = fill(format, server_names(servers).c_str());
    return false;
}
