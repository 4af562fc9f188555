// IPv6 beside ENet: see ipv6_ways.h. One non-blocking IPv6-only UDP
// socket and a loopback shim for each place it talks to.
#include "ipv6_ways.h"

#include "local_shim.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

static const size_t MAX_DATAGRAM = 1500;
// As many places as the link has peers (the game, its watchers, those
// turned away); a shim quiet this long makes room for a new place: a live
// ENet peer pings four times a second.
static const size_t MAX_WAYS = 16;
static const int IDLE_MS = 30000;

struct Ipv6Ways {
    int fd = -1;
    int port = 0;
    struct Way {
        LinkAddress far;
        LocalShim* shim = nullptr;
        Clock::time_point used;
    };
    std::vector<Way> ways;
};

static sockaddr_in6 socket_address(const LinkAddress& a) {
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    std::memcpy(&s.sin6_addr, a.ip6, sizeof a.ip6);
    s.sin6_port = htons(a.port);
    return s;
}

static LinkAddress place_of_socket(const sockaddr_in6& s) {
    LinkAddress a;
    a.v6 = true;
    std::memcpy(a.ip6, &s.sin6_addr, sizeof a.ip6);
    a.port = ntohs(s.sin6_port);
    return a;
}

Ipv6Ways* open_ipv6_ways(int port) {
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    // IPv6 alone: IPv4 stays ENet's, on its own socket of the same number.
    const int on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 s{};
    s.sin6_family = AF_INET6;
    s.sin6_addr = in6addr_any;
    s.sin6_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof s;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0) {
        close(fd);
        return nullptr;
    }
    Ipv6Ways* ways = new Ipv6Ways;
    ways->fd = fd;
    ways->port = ntohs(s.sin6_port);
    return ways;
}

void close_ipv6_ways(Ipv6Ways* ways) {
    if (!ways) {
        return;
    }
    for (Ipv6Ways::Way& w : ways->ways) {
        close_local_shim(w.shim);
    }
    close(ways->fd);
    delete ways;
}

int ipv6_port(const Ipv6Ways* ways) {
    return ways ? ways->port : 0;
}

static Ipv6Ways::Way* way_of(Ipv6Ways* ways, const LinkAddress& far) {
    for (Ipv6Ways::Way& w : ways->ways) {
        if (same_place(w.far, far)) {
            return &w;
        }
    }
    // A new place: a new shim, or the longest quiet one, should it have
    // been quiet long enough.
    if (ways->ways.size() < MAX_WAYS) {
        std::string why;
        LocalShim* shim = open_local_shim(why);
        if (!shim) {
            return nullptr;
        }
        ways->ways.push_back(Ipv6Ways::Way{far, shim, Clock::now()});
        return &ways->ways.back();
    }
    Ipv6Ways::Way* quietest = &ways->ways[0];
    for (Ipv6Ways::Way& w : ways->ways) {
        if (w.used < quietest->used) {
            quietest = &w;
        }
    }
    if (Clock::now() - quietest->used < std::chrono::milliseconds(IDLE_MS)) {
        return nullptr;
    }
    quietest->far = far;
    quietest->used = Clock::now();
    std::vector<uint8_t> stale;
    while (shim_take(quietest->shim, LinkAddress{}, stale)) {
    }
    return quietest;
}

LinkAddress ipv6_way_to(Ipv6Ways* ways, const LinkAddress& far) {
    Ipv6Ways::Way* w = ways && far.v6 ? way_of(ways, far) : nullptr;
    return w ? shim_address(w->shim) : LinkAddress{};
}

LinkAddress ipv6_place_of(const Ipv6Ways* ways, const LinkAddress& a) {
    if (ways && !a.v6) {
        for (const Ipv6Ways::Way& w : ways->ways) {
            if (same_place(shim_address(w.shim), a)) {
                return w.far;
            }
        }
    }
    return a;
}

void ipv6_send(Ipv6Ways* ways, const LinkAddress& to, const uint8_t* data, size_t size) {
    if (!ways || !to.v6) {
        return;
    }
    const sockaddr_in6 s = socket_address(to);
    sendto(ways->fd, data, size, 0, reinterpret_cast<const sockaddr*>(&s), sizeof s);
}

void carry_ipv6(Ipv6Ways* ways, int enet_port) {
    if (!ways) {
        return;
    }
    const LinkAddress enet{INADDR_LOOPBACK, static_cast<uint16_t>(enet_port)};
    // What ENet sent to each place.
    std::vector<uint8_t> datagram;
    for (Ipv6Ways::Way& w : ways->ways) {
        while (shim_take(w.shim, enet, datagram)) {
            ipv6_send(ways, w.far, datagram.data(), datagram.size());
            w.used = Clock::now();
        }
    }
    // What came from each, handed to ENet's socket from its shim.
    for (;;) {
        uint8_t buffer[MAX_DATAGRAM];
        sockaddr_in6 sender{};
        socklen_t len = sizeof sender;
        const ssize_t n = recvfrom(ways->fd, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &len);
        if (n < 0) {
            return; // nothing waits (EAGAIN), or the socket failed
        }
        Ipv6Ways::Way* w = way_of(ways, place_of_socket(sender));
        if (w) {
            shim_deliver(w->shim, enet, buffer, static_cast<size_t>(n));
            w->used = Clock::now();
        }
    }
}

std::vector<int> ipv6_descriptors(const Ipv6Ways* ways) {
    std::vector<int> out;
    if (ways) {
        out.push_back(ways->fd);
        for (const Ipv6Ways::Way& w : ways->ways) {
            out.push_back(shim_descriptor(w.shim));
        }
    }
    return out;
}

std::vector<LinkAddress> machine_ipv6_places(int port) {
    std::vector<LinkAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6 || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP)) {
            continue;
        }
        LinkAddress place = place_of_socket(*reinterpret_cast<const sockaddr_in6*>(a->ifa_addr));
        place.port = static_cast<uint16_t>(port);
        // Global unicast (2000::/3) and unique-local (fc00::/7); never a
        // link's own (fe80::/10), which names no place beyond it.
        const uint8_t first = place.ip6[0];
        const bool beyond = (first & 0xe0) == 0x20 || (first & 0xfe) == 0xfc;
        bool known = false;
        for (const LinkAddress& o : out) {
            known = known || same_host(o, place);
        }
        if (beyond && !known) {
            out.push_back(place);
        }
    }
    freeifaddrs(list);
    return out;
}
