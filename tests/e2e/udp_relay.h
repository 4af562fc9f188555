// The link between two games on this machine, for the tests and the bench:
// a UDP relay on loopback that delays, drops, duplicates and reorders the
// datagrams between a joining game and its host, by a seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <random>
#include <thread>

sockaddr_in loopback(int port);

// A UDP port on loopback nobody holds now.
int free_port();

// The joining game talks to the relay's port, the relay to the host's.
// Each datagram is delayed by a fixed time plus a jitter drawn for it (so
// that datagrams overtake each other), dropped or sent twice, all by the
// seed. Everything it sends goes to loopback; it stops by itself after
// `lifetime_s` or a bounded count of datagrams.
struct Relay {
    struct Conditions {
        int delay_ms = 0;  // each way
        int jitter_ms = 0; // up to this much more
        double loss = 0;
        double duplicate = 0;
    };
    int port = 0;
    std::atomic<bool> cut{false}, stop{false};
    std::atomic<long> forwarded{0};

    // On listen_port, or any free one when 0.
    Relay(int host_port, Conditions c, uint64_t seed, int listen_port = 0, int lifetime_s = 900);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

  private:
    void run();
    int host_port_;
    Conditions conditions_;
    std::mt19937_64 random_;
    int lifetime_s_;
    int fd_ = -1;
    std::thread thread_;
};
