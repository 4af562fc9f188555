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
    std::string dir, why, script;
    bool up = false;
    // Another network of the same kind: tests/e2e/internet-net.sh, whose
    // machines are the homes 'a' and 'b' and the internet 'i', with the
    // routers' ways ("plain random", ...) as `args`.
    explicit HomeNet(const std::string& script_name = "home-net.sh", const std::string& args = "");
    // internet-net.sh: the path between the homes cut, or back; and any
    // other of its commands ("udp", "b on"), on this network.
    void cut(bool on) const;
    std::string control(const std::string& what, const std::string& args) const;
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
