#pragma once

// A server's place as a player writes it: a name or an IPv4 address, and
// a port after a colon where it is not the usual one.
#include <string>

// "HOST[:PORT]" into its parts; false when it is not one.
bool read_host_port(const std::string& text, int default_port, std::string& host, int& port);
