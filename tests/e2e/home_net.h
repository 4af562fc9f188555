// A home network of two machines for the tests, in network namespaces of
// the test's own, each with its Avahi daemon on a D-Bus of its own
// (tests/e2e/home-net.sh); gone when the object is. Needs root: without
// it `up` is false and `why` says so.
#pragma once

#include <string>
#include <vector>

// What a shell command printed, standard error with it, and then
// "[status N]".
std::string output_of(const std::string& cmd);

struct HomeNet {
    std::string dir, why;
    bool up = false;
    HomeNet();
    ~HomeNet();
    HomeNet(const HomeNet&) = delete;
    HomeNet& operator=(const HomeNet&) = delete;
    std::string netns(char m) const; // machine 'a' (10.251.0.1) or 'b' (10.251.0.2)
    // The words that run a program on machine m, its Avahi daemon's bus
    // given.
    std::vector<std::string> on(char m) const;
    std::string run(char m, const std::string& what) const;
    // --list-games on machine m until its output holds `wanted` (or, with
    // `absent`, no longer does), within timeout_ms; the last output.
    std::string list_until(char m, const std::string& wanted, int timeout_ms,
                           bool absent = false) const;
};
