#pragma once

// A network match across the internet by a code: the two games meet
// through an MQTT broker, learn their public addresses from a STUN server,
// and open a direct path through both home routers by sending to each
// other at once. Then the match is the network game's, on that path; the
// broker only ever carries sealed addresses.
#include "net_link.h"
#include "online_defaults.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int PATH_TIMEOUT_MS = 15000;  // for a path to open, directly or through the broker
inline constexpr int BROKER_TIMEOUT_MS = 5000; // for the broker to answer at all

struct CodeKeys;
struct OnlineConfig;

// What every way by a code needs first, false with the line that says
// why: a code's keys.
bool derive_keys(const std::string& code, CodeKeys& keys, std::string& why);

struct OnlineConfig {
    std::string broker = DEFAULT_BROKERS; // HOST[:PORT], comma-separated, tried in order
    std::string stun = DEFAULT_STUN;      // the same, asked in order
    // The place in the list to try first: a host's watchers by a code go
    // where its match met.
    size_t broker_from = 0;
    RelayChoice relay = RelayChoice::automatic;
    // The host's code, where it was agreed beforehand (a match with a
    // stranger from the pool); empty: a new one.
    std::string code;
    // Called at every look while the joining side seeks its match, so that
    // its window shows the wait is alive; none from the command line.
    std::function<void()> waiting;
};
// The servers the player named (an empty one: the default), and the path.
OnlineConfig online_config(const std::string& broker, const std::string& stun,
                           RelayChoice relay = RelayChoice::automatic);

// The host's side, from its code to the joining game's connection: before
// the window, the link, the code and the broker; then a step at every look
// of its wait.
struct OnlineHost;
OnlineHost* start_online_host(const OnlineConfig& config, NetLink*& link, std::string& code,
                              std::string& why);
// Takes what came through the broker, answers it and keeps the way open
// to the joining game; false, with why, once the match cannot be had (the
// broker gone, no direct path within PATH_TIMEOUT_MS, or, for a code
// agreed beforehand, nobody come with it within PATH_TIMEOUT_MS).
bool online_host_step(OnlineHost* host, NetLink* link, std::string& why);
// Whether the joining game has asked for the match (its path may still be
// opening).
bool online_host_accepted(const OnlineHost* host);
// The network game's wait for this host (its window's lines, a step at
// every look) and the mark once the match starts.
struct NetSetup;
void wait_online(NetSetup& net, OnlineHost* host, const std::string& code, NetLink* link,
                 bool copied);

// The broker the host met on, HOST:PORT, and its place in the list.
std::string online_host_broker(const OnlineHost* host);
size_t online_host_broker_place(const OnlineHost* host);

// The match has started: the code says it is taken.
void online_host_playing(OnlineHost* host);
// Clears what the host published and leaves the broker.
void stop_online_host(OnlineHost* host);

// The joining side: a link connected to the host the code names, not yet
// greeted; null with one line in `why` (nobody waits with the code, the
// code in a match, no path, no broker or STUN server, a broker the list
// has not).
NetLink* join_online(const OnlineConfig& config, const std::string& code, std::string& why);

// What the match on a link by a code shows and keeps of its path (the
// corner's line, its moves for the figures file, the line of a lost
// connection that names the broker when the broker was the cause); for
// any other link nothing.
void show_path(NetSetup& net, NetLink* link);
