// The STUN servers a player names; see stun_servers.h.
#include "stun_servers.h"

#include "host_port.h"

// Cuts the text at its commas and reads each piece as one server, emptying the list again as soon
// as a piece is refused.
bool read_stun_servers(const std::string& text, int default_port, std::vector<StunServer>& out) {
    out.clear();
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        const std::string one =
            text.substr(from, comma == std::string::npos ? comma : comma - from);
        StunServer server;
        // The count is tested before adding, so a fifth entry refuses the whole list instead of
        // being dropped.
        if (out.size() == STUN_SERVERS_MAX ||
            !read_host_port(one, default_port, server.host, server.port)) {
            out.clear();
            return false;
        }
        out.push_back(server);
        if (comma == std::string::npos) {
            return true;
        }
        from = comma + 1;
    }
}
