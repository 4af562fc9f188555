// A link's addresses, IPv4 or IPv6: compared, written, and found by name.
#include "net_link.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

// Compares, writes and looks up addresses whose v6 flag says which field counts: ip, a number in
// host byte order, or ip6, raw bytes in network order. The port is in host order for both.
// Comparison looks only at the field the flag selects, so leftovers in the other do not matter,
// and an IPv4 address never equals an IPv6 one.
bool same_host(const LinkAddress& a, const LinkAddress& b) {
    return a.v6 == b.v6 && (a.v6 ? std::memcmp(a.ip6, b.ip6, sizeof a.ip6) == 0 : a.ip == b.ip);
}

bool same_place(const LinkAddress& a, const LinkAddress& b) {
    return same_host(a, b) && a.port == b.port;
}

std::string place_text(const LinkAddress& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.v6) {
        inet_ntop(AF_INET6, a.ip6, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(a.port);
    }
    in_addr in{};
    in.s_addr = htonl(a.ip);
    inet_ntop(AF_INET, &in, text, sizeof text);
    return std::string(text) + ":" + std::to_string(a.port);
}

bool resolve_place(const std::string& written, int port, LinkAddress& out) {
    // "[2001:db8::7]" as in a place with a port: the address between them.
    std::string name = written;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    const addrinfo* v4 = nullptr;
    const addrinfo* v6 = nullptr;
    for (const addrinfo* f = found; f; f = f->ai_next) {
        if (f->ai_family == AF_INET && !v4) {
            v4 = f;
        } else if (f->ai_family == AF_INET6 && !v6) {
            v6 = f;
        }
    }
    LinkAddress a;
    a.port = static_cast<uint16_t>(port);
    // IPv4 wins even where the resolver lists IPv6 first.
    if (v4) {
        a.ip = ntohl(reinterpret_cast<const sockaddr_in*>(v4->ai_addr)->sin_addr.s_addr);
    } else if (v6) {
        a.v6 = true;
        std::memcpy(a.ip6, &reinterpret_cast<const sockaddr_in6*>(v6->ai_addr)->sin6_addr,
                    sizeof a.ip6);
    }
    // The address was copied into a, so the list can go; v4 and v6 are only tested for null
    // afterwards.
    freeaddrinfo(found);
    if (!v4 && !v6) {
        return false;
    }
    out = a;
    return true;
}
