// A server's place as a player writes it; see host_port.h.
#include "host_port.h"

bool read_host_port(const std::string& text, int default_port, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    port = default_port;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) {
            return false;
        }
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            port = port * 10 + (c - '0');
        }
    }
    if (host.empty() || host.size() > 253 || port < 1 || port > 65535) {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}
