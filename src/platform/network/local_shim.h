#pragma once

// A socket on this machine's loopback that stands where ENet's peer would
// be, for a path ENet cannot take itself. ENet sends every datagram to its
// peer's address through its own socket, and reads only from it: put this
// shim's address in the peer's place, and what ENet sends arrives here,
// for the caller to carry some other way; what comes back that way is
// handed to ENet's socket from here, so that ENet takes it for its peer's.
#include "net_link.h"

#include <cstdint>
#include <string>
#include <vector>

struct LocalShim;

// Bound to 127.0.0.1 on a free port; null with the reason when it cannot be.
LocalShim* open_local_shim(std::string& why);
void close_local_shim(LocalShim* shim);

// Where ENet is to send (127.0.0.1 and the shim's port).
LinkAddress shim_address(const LocalShim* shim);
// Its socket, to wait on for what ENet sends.
int shim_descriptor(const LocalShim* shim);

// The next datagram ENet sent here, at once; false when none waits.
// Datagrams from anywhere but `from` (ENet's own socket) are dropped.
bool shim_take(LocalShim* shim, const LinkAddress& from, std::vector<uint8_t>& datagram);

// A datagram to ENet's socket at `to`, from the shim's address.
void shim_deliver(LocalShim* shim, const LinkAddress& to, const uint8_t* data, size_t size);
