#pragma once

// The one question asked of a STUN server, from the socket of a link not
// yet joined (net_link.h): from where does it see that socket?
#include "net_link.h"

#include <string>

// The link's STUN datagrams, for open_unjoined: a STUN answer is never
// ENet's to read.
bool is_stun_datagram(const uint8_t* data, size_t size);

// Asks the server (by name or address) within timeout_ms, again every
// quarter second; false with the reason in `why`.
bool ask_stun(NetLink* link, const std::string& server, int port, int timeout_ms, LinkAddress& seen,
              std::string& why);
