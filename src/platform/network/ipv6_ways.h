#pragma once

// ENet 1.3 speaks IPv4 alone. Beside a link's ENet socket stands an IPv6
// socket on the same port number, and each IPv6 place ENet is to talk to
// gets a loopback shim of its own, whose address ENet takes for that
// place's: what ENet sends to the shim goes out of the IPv6 socket to the
// place, and what comes from the place is handed to ENet's socket from the
// shim, so that ENet takes it for its peer's. Everything is on the thread
// that services the link.
#include "net_link.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Ipv6Ways;

// On `port` (0: any free one) of every IPv6 address of this machine; null
// when it has no IPv6, or that port is taken for it.
Ipv6Ways* open_ipv6_ways(int port);
void close_ipv6_ways(Ipv6Ways* ways);
// The IPv6 socket's port.
int ipv6_port(const Ipv6Ways* ways);

// Where ENet is to send to reach the IPv6 place `far`: its shim's address,
// made on first use; a zero address when no more can be made.
LinkAddress ipv6_way_to(Ipv6Ways* ways, const LinkAddress& far);
// The IPv6 place that a shim's address stands for; `a` itself when it
// stands for none.
LinkAddress ipv6_place_of(const Ipv6Ways* ways, const LinkAddress& a);

// A datagram of the caller's own to an IPv6 place, from the IPv6 socket.
void ipv6_send(Ipv6Ways* ways, const LinkAddress& to, const uint8_t* data, size_t size);

// Carries whatever waits, both ways, between the IPv6 socket and ENet's
// socket, which is on `enet_port` of this machine. A datagram from a place
// with no shim yet gets one, as long as there is room (a shim that has
// carried nothing for a while makes room).
void carry_ipv6(Ipv6Ways* ways, int enet_port);
// The descriptors to wait on for something to carry.
std::vector<int> ipv6_descriptors(const Ipv6Ways* ways);
