// The bench's link between two games: the tests' relay as a program.
//   net_relay HOST_PORT LISTEN_PORT DELAY_MS JITTER_MS LOSS SEED SECONDS
// Forwards between the game that joins at LISTEN_PORT and the host at
// HOST_PORT, both on loopback, for SECONDS, then ends by itself.
#include "udp_relay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(
            stderr,
            "usage: net_relay HOST_PORT LISTEN_PORT DELAY_MS JITTER_MS LOSS SEED SECONDS\n");
        return 2;
    }
    Relay::Conditions c;
    c.delay_ms = std::atoi(argv[3]);
    c.jitter_ms = std::atoi(argv[4]);
    c.loss = std::atof(argv[5]);
    const int seconds = std::atoi(argv[7]);
    Relay relay(std::atoi(argv[1]), c, std::strtoull(argv[6], nullptr, 10), std::atoi(argv[2]),
                seconds);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("%ld\n", relay.forwarded.load());
    return 0;
}
