// The servers a player names; see server_list.h.
#include "server_list.h"

#include "host_port.h"

// Splits a comma-separated text into servers and turns servers back into text. The longer
// read_server_list leaves the parsing to the shorter one and only words the refusal, while
// server_names joins what server_name gives for each entry.
bool read_server_list(const std::string& text, int default_port, std::vector<ServerPlace>& out) {
    out.clear();
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // With no comma left the count is npos, which takes the rest: "a,b" is cut by substr(0,
        // 1), then substr(2, npos).
        const std::string one =
            text.substr(from, comma == std::string::npos ? comma : comma - from);
        ServerPlace server;
        if (out.size() == SERVER_LIST_MAX ||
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

bool read_server_list(const std::string& text, int default_port, std::vector<ServerPlace>& out,
                      const char* refusal, std::string& why) {
    if (read_server_list(text, default_port, out)) {
        return true;
    }
    why = refusal;
    const size_t at = why.find("%s");
    // Only the first %s is replaced, and as plain text, so a % the player typed is not read as a
    // format.
    if (at != std::string::npos) {
        why.replace(at, 2, text);
    }
    return false;
}

std::string server_name(const ServerPlace& server) {
    return server.host + ":" + std::to_string(server.port);
}

std::string server_names(const std::vector<ServerPlace>& servers) {
    std::string out;
    for (const ServerPlace& server : servers) {
        out += (out.empty() ? "" : ", ") + server_name(server);
    }
    return out;
}
