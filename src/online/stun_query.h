#pragma once

// The one question asked of a STUN server, from the socket of a link not
// yet joined (net_link.h): from where does it see that socket?
#include "net_link.h"
#include "server_list.h"

#include <string>
#include <vector>

// The link's STUN datagrams, for open_unjoined: a STUN answer is never
// ENet's to read.
bool is_stun_datagram(const uint8_t* data, size_t size);

// Asks the servers in their order within timeout_ms, each again every
// quarter second: the first at once, and each next one as well once those
// before it have said nothing for STUN_NEXT_SERVER_MS, so that a silent
// server costs the meeting no more than that. The first answer counts;
// false with the reason in `why`.
inline constexpr int STUN_NEXT_SERVER_MS = 300;
bool ask_stun(NetLink* link, const std::vector<ServerPlace>& servers, int timeout_ms,
              LinkAddress& seen, std::string& why);
