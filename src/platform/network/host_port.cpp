// A server's place as a player writes it; see host_port.h.
#include "host_port.h"

// A port as written: 1 to 65535 in at most five digits.
static bool read_port(const std::string& digits, int& port) {
    // At most five digits keeps n at 99999 or below in the loop, so it cannot overflow before the
    // range is checked.
    if (digits.empty() || digits.size() > 5) {
        return false;
    }
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) {
        return false;
    }
    port = n;
    return true;
}

bool read_host_port(const std::string& text, int default_port, std::string& host, int& port) {
    // The last colon splits the text, and with none, npos makes substr take it all. "a:b:80" gives
    // the host "a:b", which the character check refuses.
    const size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    port = default_port;
    if (colon != std::string::npos && !read_port(text.substr(colon + 1), port)) {
        return false;
    }
    // The port is checked again because default_port has not been through read_port. By now host
    // is already written, even when the answer is false.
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

bool read_bracketed_place(const std::string& text, std::string& address, int& port) {
    const size_t close = text.find(']');
    if (text.size() < 3 || text[0] != '[' || close == std::string::npos || close < 2) {
        return false;
    }
    const std::string inside = text.substr(1, close - 1);
    for (char c : inside) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                        (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        if (!ok) {
            return false;
        }
    }
    // Results go through locals, so a refusal leaves address and port untouched. For "[::1]",
    // close is 4 and nothing follows, so port stays; "[::1]:" is refused for its empty digits.
    int written = port;
    if (close + 1 < text.size() &&
        (text[close + 1] != ':' || !read_port(text.substr(close + 2), written))) {
        return false;
    }
    address = inside;
    port = written;
    return true;
}
