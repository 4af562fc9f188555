// The relay's loop: one socket, a queue of datagrams ordered by when they
// are due.
#include "udp_relay.h"

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <queue>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// Counts sends, so a duplicated datagram counts twice; run() checks it once a pass, and a pass
// that sends several can end above it.
static const long MAX_DATAGRAMS = 5000000;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 has the kernel pick a free port, which getsockname reads back.
int free_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

Relay::Relay(int host_port, Conditions c, uint64_t seed, int listen_port, int lifetime_s)
    : host_port_(host_port), conditions_(c), random_(seed), lifetime_s_(lifetime_s) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(listen_port);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    // Started last, since run() uses the socket at once; `port` is already set when the
    // constructor returns.
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
    // The socket is closed only after the join, as run() uses it until then; its poll waits 1 ms
    // at most, so the join is short.
    stop = true;
    thread_.join();
    close(fd_);
}

namespace {
struct Pending {
    Clock::time_point at;
    long order;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // With std::greater this puts the earliest due on top; equal times go in the order they were
    // queued.
    bool operator>(const Pending& o) const { return at != o.at ? at > o.at : order > o.order; }
};
} // namespace

void Relay::run() {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(lifetime_s_);
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
    sockaddr_in joiner{};
    bool joiner_known = false;
    long order = 0;
    std::uniform_real_distribution<double> u(0, 1);
    while (!stop && Clock::now() < end && forwarded < MAX_DATAGRAMS) {
        pollfd p{fd_, POLLIN, 0};
        // The timeout also bounds how late a due datagram or a stop is noticed when nothing
        // arrives.
        poll(&p, 1, 1);
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got;
        while ((got = recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &n)) > 0) {
            // recvfrom overwrites n with the address length, so it is reset for the next call.
            n = sizeof from;
            const bool from_host = ntohs(from.sin_port) == host_port_;
            if (!from_host) {
                joiner = from;
                joiner_known = true;
            }
            // Until the joiner has sent something there is no address for the host's datagrams, so
            // they are dropped. A cut or such a drop draws no random number.
            if (cut || (from_host && !joiner_known) || u(random_) < conditions_.loss) {
                continue;
            }
            const int copies = u(random_) < conditions_.duplicate ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                // Each copy draws its own jitter: delay 50, jitter 20 and a draw of 0.5 give 60
                // ms, and the cast keeps the range at 50 to 69.
                const int delay =
                    conditions_.delay_ms + static_cast<int>(u(random_) * conditions_.jitter_ms);
                queue.push(Pending{Clock::now() + std::chrono::milliseconds(delay), order++,
                                   from_host ? joiner : loopback(host_port_),
                                   std::vector<uint8_t>(buf, buf + got)});
            }
        }
        while (!queue.empty() && queue.top().at <= Clock::now()) {
            const Pending& d = queue.top();
            // Datagrams that fall due during a cut are discarded, not held back until it ends.
            if (!cut) {
                sendto(fd_, d.bytes.data(), d.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
                ++forwarded;
            }
            // Popped only after the send, because d refers to the queue's top element.
            queue.pop();
        }
    }
}
