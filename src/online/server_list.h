#pragma once

// The servers a player names, in the order they are tried: the MQTT
// brokers, the STUN servers.
#include <cstddef>
#include <string>
#include <vector>

// A server's place, by name or address.
struct ServerPlace {
    std::string host;
    int port = 0;
};

// A list of them as a player writes it, HOST[:PORT] comma HOST[:PORT]...,
// at most SERVER_LIST_MAX; false, and none, for anything else (an empty
// entry among them).
inline constexpr size_t SERVER_LIST_MAX = 4;
bool read_server_list(const std::string& text, int default_port, std::vector<ServerPlace>& out);
// The same, and when it is refused the line that says so in `why`: the
// `refusal` format with the text written in place of its %s.
bool read_server_list(const std::string& text, int default_port, std::vector<ServerPlace>& out,
                      const char* refusal, std::string& why);

// HOST:PORT, as the terminal and the windows name a server.
std::string server_name(const ServerPlace& server);
// Each of them so, comma-separated.
std::string server_names(const std::vector<ServerPlace>& servers);
