#pragma once

// The link's own record, shared by the files that make up the link
// (net_link.cpp, the connection; link_watchers.cpp, the host's watchers)
// and by nothing else.
#include "ipv6_ways.h"
#include "net_link.h"

#include <enet/enet.h>

inline constexpr uint32_t CONNECT_DATA = 0x50424e50; // "PBNP": what a paddleball game connects with

struct NetLink {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr; // the one game this one plays with
    bool joining = false;
    bool connected = false;
    uint32_t connect_data = CONNECT_DATA;
    std::vector<ENetPeer*> tries;          // a joining game's connections to each address
    std::vector<LinkAddress> joiners;      // a host's: the joining game's addresses; any if empty
    Ipv6Ways* v6 = nullptr;                // IPv6 beside ENet's IPv4; null where there is none
    SortDatagram sort;                     // what each datagram that comes is
    std::vector<uint8_t> foreign_datagram; // the last kept that is not ENet's
    std::function<void()> pump;            // the caller's path beside ENet
    struct Watcher {
        ENetPeer* peer;
        size_t sent; // of the stream
    };
    std::vector<Watcher> watchers;
    int most_watchers = 0;
};
