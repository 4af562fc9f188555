// A TCP proxy that holds every byte for a fixed time each way, for the
// bench's test internet: the way from a home to the broker made as long
// as a real one (the machine's kernel has no netem).
//   tcp_delay LISTEN_IP:PORT UPSTREAM_IP:PORT DELAY_MS
// Runs until killed; one connection upstream for each that comes.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

// Splits at the last colon and needs a dotted IPv4 address before it: inet_pton refuses host
// names. `out` is already overwritten when the address is tested, so it is usable only after true.
static bool parse(const char* text, sockaddr_in& out) {
    const std::string s = text;
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(std::atoi(s.c_str() + colon + 1)));
    return inet_pton(AF_INET, s.substr(0, colon).c_str(), &out.sin_addr) == 1;
}

// The bytes of one read and the moment they may leave. The delay is fixed and the clock never runs
// back, so due times never fall along a queue and write_due need only look at the front.
struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One way of a connection: what came from `from`, held, then written to `to`.
struct Way {
    int from = -1, to = -1;
    std::deque<Chunk> held;
    // Set once `from` has ended or failed; what is still held goes out first.
    bool closed = false;
};

// The two ways share two sockets, crossed over: up.from is down.to. Closing both `from` ends
// therefore frees everything, but only once neither way needs them.
struct Pair {
    Way up, down;
    bool done = false;
};

// TCP_NODELAY stops the kernel from holding small writes back, which would add to the set delay.
// O_NONBLOCK keeps one slow socket from stalling the loop that serves every pair.
static void nodelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

static void read_into(Way& w, std::chrono::milliseconds delay) {
    char buf[16384];
    const ssize_t n = read(w.from, buf, sizeof buf);
    if (n > 0) {
        w.held.push_back(Chunk{Clock::now() + delay, std::vector<char>(buf, buf + n)});
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A read of 0 is the peer's end of stream; a real error counts as the same, while EAGAIN
        // and EINTR just wait for another pass.
        w.closed = true;
    }
}

// What is due goes out; false once the way is done (closed and empty).
static bool write_due(Way& w) {
    while (!w.held.empty() && w.held.front().due <= Clock::now()) {
        Chunk& c = w.held.front();
        const ssize_t n = write(w.to, c.bytes.data(), c.bytes.size());
        if (n < 0) {
            return errno == EAGAIN;
        }
        // After a short write the rest stays in front with its old due time: of 1000 bytes with
        // 600 taken, 400 go first on a later pass.
        c.bytes.erase(c.bytes.begin(), c.bytes.begin() + n);
        if (!c.bytes.empty()) {
            return true;
        }
        w.held.pop_front();
    }
    if (w.closed && w.held.empty()) {
        // Passes the end of stream on only after the last held byte, and closes just this
        // direction, so the other way can still carry data.
        shutdown(w.to, SHUT_WR);
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    sockaddr_in listen_at{}, upstream{};
    if (argc != 4 || !parse(argv[1], listen_at) || !parse(argv[2], upstream)) {
        std::fprintf(stderr, "usage: tcp_delay LISTEN_IP:PORT UPSTREAM_IP:PORT DELAY_MS\n");
        return 2;
    }
    const std::chrono::milliseconds delay(std::atoi(argv[3]));
    // A client that goes while bytes are still held for it (a game letting
    // go of a connection stuck on a cut way) makes the next write fail:
    // said by errno, not by a SIGPIPE that would end the proxy and every
    // connection through it.
    std::signal(SIGPIPE, SIG_IGN);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(server, reinterpret_cast<sockaddr*>(&listen_at), sizeof listen_at) != 0 ||
        listen(server, 64) != 0) {
        std::perror("tcp_delay");
        return 1;
    }
    std::vector<Pair*> pairs;
    for (;;) {
        std::vector<pollfd> fds = {{server, POLLIN, 0}};
        for (Pair* p : pairs) {
            fds.push_back({p->up.from, static_cast<short>(p->up.closed ? 0 : POLLIN), 0});
            fds.push_back({p->down.from, static_cast<short>(p->down.closed ? 0 : POLLIN), 0});
        }
        poll(fds.data(), fds.size(), 1);
        if (fds[0].revents & POLLIN) {
            const int client = accept(server, nullptr, nullptr);
            const int up = socket(AF_INET, SOCK_STREAM, 0);
            if (client >= 0 && up >= 0 &&
                connect(up, reinterpret_cast<sockaddr*>(&upstream), sizeof upstream) == 0) {
                nodelay(client);
                nodelay(up);
                Pair* p = new Pair;
                p->up = Way{client, up, {}, false};
                p->down = Way{up, client, {}, false};
                pairs.push_back(p);
            } else {
                close(client);
                close(up);
            }
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair* p = pairs[i];
            if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                read_into(p->up, delay);
            }
            if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                read_into(p->down, delay);
            }
            const bool up_on = write_due(p->up), down_on = write_due(p->down);
            p->done = !up_on && !down_on;
        }
        for (size_t i = 0; i < pairs.size();) {
            if (pairs[i]->done) {
                close(pairs[i]->up.from);
                close(pairs[i]->down.from);
                delete pairs[i];
                pairs.erase(pairs.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
}
