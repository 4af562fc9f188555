// The loopback shim: see local_shim.h. A plain non-blocking UDP socket.
#include "local_shim.h"
#include "translation.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs a UDP socket bound to loopback that stands in for some other place. Opening it fixes its
// address, shim_take reads what one given sender sent to it, and shim_deliver sends from the same
// socket, so the receiver sees the shim's address as the source. The LocalShim owns the descriptor
// until close_local_shim.
static const size_t MAX_DATAGRAM = 1500;

struct LocalShim {
    int fd = -1;
    LinkAddress at;
};

static sockaddr_in socket_address(const LinkAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

LocalShim* open_local_shim(std::string& why) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = tr("nie mogę otworzyć gniazda dla drogi przez pośrednika");
        return nullptr;
    }
    // Port 0 lets the kernel choose a free one; getsockname then writes the choice into s, from
    // where it reaches the shim's address.
    sockaddr_in s = socket_address(LinkAddress{INADDR_LOOPBACK, 0});
    socklen_t len = sizeof s;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0) {
        close(fd);
        why = tr("nie mogę otworzyć gniazda dla drogi przez pośrednika");
        return nullptr;
    }
    LocalShim* shim = new LocalShim;
    shim->fd = fd;
    shim->at = LinkAddress{INADDR_LOOPBACK, ntohs(s.sin_port)};
    return shim;
}

void close_local_shim(LocalShim* shim) {
    if (shim) {
        close(shim->fd);
        delete shim;
    }
}

LinkAddress shim_address(const LocalShim* shim) {
    return shim ? shim->at : LinkAddress{};
}

int shim_descriptor(const LocalShim* shim) {
    return shim ? shim->fd : -1;
}

bool shim_take(LocalShim* shim, const LinkAddress& from, std::vector<uint8_t>& datagram) {
    if (!shim) {
        return false;
    }
    for (;;) {
        uint8_t buffer[MAX_DATAGRAM];
        sockaddr_in sender{};
        socklen_t len = sizeof sender;
        const ssize_t n = recvfrom(shim->fd, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &len);
        if (n < 0) {
            return false; // nothing waits (EAGAIN), or the socket failed
        }
        // A datagram from any other sender is consumed and discarded, and the loop reads on. A
        // from that matches nobody therefore empties the queue and returns false. An empty
        // datagram (n is 0) still counts as one taken.
        if (ntohl(sender.sin_addr.s_addr) == from.ip && ntohs(sender.sin_port) == from.port) {
            datagram.assign(buffer, buffer + n);
            return true;
        }
    }
}

void shim_deliver(LocalShim* shim, const LinkAddress& to, const uint8_t* data, size_t size) {
    if (!shim) {
        return;
    }
    const sockaddr_in s = socket_address(to);
    // The result is not looked at: a datagram that cannot be sent is simply lost, as UDP allows.
    sendto(shim->fd, data, size, 0, reinterpret_cast<const sockaddr*>(&s), sizeof s);
}
