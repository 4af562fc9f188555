#pragma once

// The STUN servers a player names, in the order they are asked.
#include <cstddef>
#include <string>
#include <vector>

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
