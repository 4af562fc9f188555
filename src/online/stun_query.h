#pragma once

// The one question asked of a STUN server, from the socket of a link not
// yet joined (net_link.h): from where does it see that socket?
#include "net_link.h"

#include <string>
#include <vector>

// The link's STUN datagrams, for open_unjoined: a STUN answer is never
// ENet's to read.
bool is_stun_datagram(const uint8_t* data, size_t size);

// A STUN server's place, by name or address.
struct StunServer {
    std::string host;
    int port = 0;
};

// A list of them as a player writes it, HOST[:PORT] comma HOST[:PORT]...,
// at most STUN_SERVERS_MAX; false, and none, for anything else (an empty
// entry among them).
inline constexpr size_t STUN_SERVERS_MAX = 4;
bool read_stun_servers(const std::string& text, int default_port, std::vector<StunServer>& out);

// Asks the servers in their order within timeout_ms, each again every
// quarter second: the first at once, and each next one as well once those
// before it have said nothing for STUN_NEXT_SERVER_MS, so that a silent
// server costs the meeting no more than that. The first answer counts;
// false with the reason in `why`.
inline constexpr int STUN_NEXT_SERVER_MS = 300;
bool ask_stun(NetLink* link, const std::vector<StunServer>& servers, int timeout_ms,
              LinkAddress& seen, std::string& why);
