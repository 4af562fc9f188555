#pragma once

// A server's place as a player writes it: a name or an IPv4 address, and
// a port after a colon where it is not the usual one.
#include <string>

// "HOST[:PORT]" into its parts; false when it is not one.
bool read_host_port(const std::string& text, int default_port, std::string& host, int& port);

// "[2001:db8::7]:PORT" or "[2001:db8::7]": an IPv6 address written with
// its port after it, into the address and the port (left as it is where
// none is written); false when `text` is not written so.
bool read_bracketed_place(const std::string& text, std::string& address, int& port);
