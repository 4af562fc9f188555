// The ENet connection. ENet's host service is the one place the library
// reads and writes the socket; every call here is on the main thread.
#include "net_link.h"
#include "ipv6_ways.h"
#include "net_link_record.h"
#include "translation.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

// Carries one network game over ENet, and lets the caller send datagrams of its own from the same
// socket. A link starts in open_host, open_join or open_unjoined; service then moves datagrams,
// and next_news turns ENet's events into news once take_connection has decided who is let in. ENet
// knows IPv4 alone, so IPv6 places are swapped for loopback shims on the way in and out by
// enet_address and place_of. Links made by open_unjoined are also listed in `intercepting`, so
// that their sorter sees each datagram before ENet does. close_link undoes all of it, and the link
// pointer is dead afterwards.
static const int CHANNELS = 2;
static const int PEER_SLOTS = 16;      // the game, eight watchers, room to turn others away
static const int PING_MS = 250;        // keeps the timeout short when nothing reliable is sent
static const size_t MAX_PACKET = 1024; // no message is larger; ENet gathers nothing bigger
// Bounds the bytes received from a peer that ENet holds until they are taken: 65536, or 64
// messages of the largest size.
static const size_t MAX_WAITING = 64 * 1024;
static const uint32_t CONNECT_WATCH = 0x5042574e; // "PBWN": a game that comes to watch
// An IPv4 header without options is 20 bytes and a UDP header 8.
static const int IP_UDP_HEADERS = 28;

// ENet 1.3 hands an intercept the host, not a pointer of ours: the links
// with an intercept set, looked up by their host.
static std::vector<NetLink*> intercepting;

// The static runs enet_initialize on the first call and keeps its answer, so a failure is not
// retried later in the process.
static bool enet_ready() {
    static const bool ready = enet_initialize() == 0;
    return ready;
}

// With a null address ENet does not bind the socket, and the system picks a port when it first
// sends. Both bandwidth arguments are 0, which is ENet's "no limit". The checksum has to be set at
// both ends: a side without it would have its datagrams dropped by the other.
static ENetHost* make_host(const ENetAddress* address) {
    ENetHost* host = enet_host_create(address, PEER_SLOTS, CHANNELS, 0, 0);
    if (host) {
        // A checksum on every datagram: stray bytes at the port are dropped
        // before ENet reads a command out of them.
        host->checksum = enet_crc32;
        host->maximumPacketSize = MAX_PACKET;
        host->maximumWaitingData = MAX_WAITING;
    }
    return host;
}

// The timeout, the pings and no throttling of the inputs: ENet's throttle
// drops unreliable packets when the round trip grows, which is exactly when
// they matter.
static void tune_peer(ENetPeer* peer) {
    // The minimum and maximum are equal, so the retry limit of 32 cannot end the connection before
    // LINK_TIMEOUT_MS has passed.
    enet_peer_timeout(peer, 32, LINK_TIMEOUT_MS, LINK_TIMEOUT_MS);
    enet_peer_ping_interval(peer, PING_MS);
    // With acceleration and deceleration both 0 the throttle stays where it starts, at full. ENet
    // also sends these settings to the other end, so they govern what it sends here too.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
}

static int enet_port(const ENetHost* host) {
    ENetAddress a{};
    return enet_socket_get_address(host->socket, &a) == 0 ? a.port : 0;
}

// An address as the link knows it: an IPv6 place's shim stands for it.
static LinkAddress place_of(const NetLink* link, const ENetAddress& a) {
    return ipv6_place_of(link->v6, LinkAddress{ntohl(a.host), a.port});
}

// Where ENet sends to reach an address: an IPv6 place's shim (none, zero,
// where the link has no IPv6).
static ENetAddress enet_address(NetLink* link, const LinkAddress& a) {
    // A zero host in the result means the place cannot be reached; open_join and connect_to_any
    // check for it before they connect.
    const LinkAddress to = a.v6 ? ipv6_way_to(link->v6, a) : a;
    ENetAddress e{};
    e.host = htonl(to.ip);
    e.port = to.port;
    return e;
}

// ENet's host service, with what the IPv6 socket and ENet's shims hold
// carried before and after each look; a wait is spent on all of their
// sockets, so that an IPv6 datagram is taken as soon as an IPv4 one.
static int service(NetLink* link, ENetEvent* event, int wait_ms) {
    // Without IPv6 there is one socket to wait on, and ENet can do the whole wait itself.
    if (!link->v6) {
        return enet_host_service(link->host, event, static_cast<enet_uint32>(wait_ms));
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(wait_ms);
    const int port = enet_port(link->host);
    for (;;) {
        // The first carry brings waiting IPv6 datagrams to ENet's socket in time for this look;
        // the second takes out what ENet has just sent to its shims, which would otherwise lie
        // there until after the poll.
        carry_ipv6(link->v6, port);
        const int got = enet_host_service(link->host, event, 0);
        carry_ipv6(link->v6, port);
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        // An event or an error (negative) ends the wait early. The test comes after the look, so a
        // wait of 0 still gets one full round.
        if (got != 0 || left <= 0) {
            return got;
        }
        // Built anew each round from the descriptors as they are now. A wait of 25 ms with nothing
        // arriving is spent as polls of about 10, 10 and 5 ms.
        std::vector<pollfd> fds = {pollfd{link->host->socket, POLLIN, 0}};
        for (int fd : ipv6_descriptors(link->v6)) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
        // ENet's own timers (its resends and pings) are looked at within 10 ms.
        poll(fds.data(), fds.size(), std::min(left, 10));
    }
}

std::vector<int> link_descriptors(const NetLink* link) {
    std::vector<int> fds;
    if (link && link->host) {
        fds.push_back(link->host->socket);
        if (link->v6) {
            for (int fd : ipv6_descriptors(link->v6)) {
                fds.push_back(fd);
            }
        }
    }
    return fds;
}

NetLink* open_host(int port, std::string& why) {
    if (!enet_ready()) {
        why = tr("nie mogę uruchomić biblioteki ENet");
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    ENetHost* host = make_host(&address);
    if (!host) {
        why = port ? fill(tr("nie mogę czekać na porcie %d (zajęty?)"), port)
                   : tr("nie mogę otworzyć gniazda sieciowego");
        return nullptr;
    }
    NetLink* link = new NetLink;
    link->host = host;
    // The port is read back from the socket, not taken from the argument: with port 0 the system
    // has chosen one, and the IPv6 side must be given the real number.
    link->v6 = open_ipv6_ways(enet_port(host));
    return link;
}

NetLink* open_join(const char* name, int port, std::string& why, bool watch) {
    if (!enet_ready()) {
        why = tr("nie mogę uruchomić biblioteki ENet");
        return nullptr;
    }
    LinkAddress place;
    if (!resolve_place(name, port, place)) {
        why = fill(tr("nie znam komputera %s"), name);
        return nullptr;
    }
    ENetHost* host = make_host(nullptr);
    if (!host) {
        why = tr("nie mogę otworzyć gniazda sieciowego");
        return nullptr;
    }
    NetLink* link = new NetLink;
    link->host = host;
    link->joining = true;
    // A host with IPv6 alone: ENet reaches it through the IPv6 socket.
    if (place.v6) {
        link->v6 = open_ipv6_ways(0);
    }
    const ENetAddress address = enet_address(link, place);
    // The host is 0 when the place is IPv6 and this machine has none; the branch below tells that
    // case from ENet refusing to connect, so the player reads the right reason.
    ENetPeer* peer = address.host == 0 ? nullptr
                                       : enet_host_connect(host, &address, CHANNELS,
                                                           watch ? CONNECT_WATCH : CONNECT_DATA);
    if (!peer) {
        if (place.v6 && !link->v6) {
            char line[512];
            std::snprintf(line, sizeof line,
                          tr("ten komputer nie ma IPv6, a %s ma tylko adres IPv6"), name);
            why = line;
        } else {
            why = tr("nie mogę zacząć łączenia");
        }
        close_ipv6_ways(link->v6);
        enet_host_destroy(host);
        delete link;
        return nullptr;
    }
    // Holds just until the host answers: take_connection then calls tune_peer, which puts the
    // longer link timeout in place.
    enet_peer_timeout(peer, 32, JOIN_TIMEOUT_MS, JOIN_TIMEOUT_MS);
    link->peer = peer;
    return link;
}

bool link_connected(const NetLink* link) {
    return link && link->connected;
}

// What a host does with a game that connects: the first one a paddleball
// game, is the other player; any other is turned away at once, with why.
static bool take_connection(NetLink* link, ENetEvent& event) {
    if (link->joining) {
        const bool tried =
            std::find(link->tries.begin(), link->tries.end(), event.peer) != link->tries.end();
        // Accepts the one peer open_join is connecting to, or, while no peer is chosen, any of the
        // attempts made by connect_to_any. Once one has won, a later answer from another changes
        // nothing.
        if (event.peer != link->peer && !(tried && !link->peer)) {
            return false;
        }
        link->peer = event.peer;
        for (ENetPeer* other : link->tries) {
            if (other != event.peer) {
                // A reset drops the connection without an event, so the losing attempts never
                // reach next_news as an ending.
                enet_peer_reset(other);
            }
        }
        link->tries.clear();
        link->connected = true;
        tune_peer(event.peer);
        return true;
    }
    // Watchers are settled before the token and the joiner's address are looked at, so neither is
    // asked of them. Where none are allowed, the attempt falls through to the player's test below.
    // The result is false either way, since next_news reports the player alone.
    if (event.data == CONNECT_WATCH && link->most_watchers > 0) {
        if (link->watchers.size() >= static_cast<size_t>(link->most_watchers)) {
            enet_peer_disconnect(event.peer, static_cast<uint32_t>(EndReason::full));
        } else {
            tune_peer(event.peer);
            link->watchers.push_back(NetLink::Watcher{event.peer, 0});
        }
        return false;
    }
    const LinkAddress from = place_of(link, event.peer->address);
    // The port is left out of the comparison. An empty list, as open_host leaves it, admits any
    // address.
    const bool from_joiner = link->joiners.empty() ||
                             std::any_of(link->joiners.begin(), link->joiners.end(),
                                         [&](const LinkAddress& a) { return same_host(a, from); });
    if (link->peer || event.data != link->connect_data || !from_joiner) {
        enet_peer_disconnect(event.peer, static_cast<uint32_t>(EndReason::busy));
        return false;
    }
    link->peer = event.peer;
    link->connected = true;
    tune_peer(event.peer);
    return true;
}

bool next_news(NetLink* link, LinkNews& news, int wait_ms) {
    if (!link) {
        return false;
    }
    if (link->pump) {
        link->pump();
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(wait_ms);
    ENetEvent event;
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        // Clamped because service casts the wait to unsigned for ENet, where -1 would become some
        // 49 days. A wait of 0 still looks once.
        const int got = service(link, &event, left > 0 ? left : 0);
        if (got <= 0) {
            return false;
        }
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (take_connection(link, event)) {
                news.kind = LinkNewsKind::connected;
                return true;
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // A received packet belongs to this code, so both paths destroy it. What a watcher
            // sends is thrown away unread.
            if (event.peer == link->peer && link->connected) {
                news.kind = LinkNewsKind::message;
                news.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                return true;
            }
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            // ENet reuses a peer's slot after it disconnects; a pointer left in the list would
            // come to mean whoever connects there next.
            for (size_t i = 0; i < link->watchers.size(); ++i) {
                if (link->watchers[i].peer == event.peer) {
                    link->watchers.erase(link->watchers.begin() + static_cast<long>(i));
                    break;
                }
            }
            if (event.peer == link->peer) {
                link->peer = nullptr;
                link->connected = false;
                news.kind = LinkNewsKind::ended;
                // A timeout carries data 0, which is `lost`. Values 0 to 7 are taken as they are;
                // an unknown one, such as 8, is read as `lost` too.
                news.reason = event.data <= static_cast<uint32_t>(EndReason::full)
                                  ? static_cast<EndReason>(event.data)
                                  : EndReason::lost;
                return true;
            }
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
    }
}

void send_message(NetLink* link, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!link || !link->peer || !link->connected) {
        return;
    }
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once enet_peer_send succeeds; on failure it is still ours to free.
    // Success means queued: it leaves at the next service or flush.
    if (packet && enet_peer_send(link->peer, reliable ? 0 : 1, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void flush_link(NetLink* link) {
    if (link) {
        // The order matters: the flush puts datagrams for IPv6 places into their shims, the carry
        // sends them on, and the pump comes last to move what ENet sent by the caller's path.
        enet_host_flush(link->host);
        carry_ipv6(link->v6, enet_port(link->host));
        if (link->pump) {
            link->pump();
        }
    }
}

void close_link(NetLink* link, EndReason reason, int linger_ms) {
    if (!link) {
        return;
    }
    // Not enet_peer_disconnect, which throws away what is still queued: the
    // last inputs and the greeting must arrive before the end, and so must
    // the end of the match its watchers are fed.
    std::vector<ENetPeer*> going;
    for (const NetLink::Watcher& w : link->watchers) {
        enet_peer_disconnect_later(w.peer, static_cast<uint32_t>(reason));
        going.push_back(w.peer);
    }
    if (link->peer) {
        enet_peer_disconnect_later(link->peer, static_cast<uint32_t>(reason));
        going.push_back(link->peer);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(linger_ms);
    ENetEvent event;
    while (!going.empty() && Clock::now() < until) {
        if (link->pump) {
            link->pump();
        }
        // Short waits let the pump run and the deadline be checked about every 10 ms. Packets that
        // still arrive have no reader and are freed.
        const int got = service(link, &event, 10);
        if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
        if (got > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) {
            going.erase(std::remove(going.begin(), going.end(), event.peer), going.end());
        }
    }
    // Those that did not acknowledge in time are dropped on this side without further word.
    for (ENetPeer* peer : going) {
        enet_peer_reset(peer);
    }
    // The list holds plain pointers, so the link must leave it before it is deleted.
    intercepting.erase(std::remove(intercepting.begin(), intercepting.end(), link),
                       intercepting.end());
    enet_host_destroy(link->host);
    close_ipv6_ways(link->v6);
    delete link;
}

int link_round_trip_ms(const NetLink* link) {
    // Until a reply has been measured this is ENet's starting value, 500 ms; without a peer it is
    // 0.
    return link && link->peer ? static_cast<int>(link->peer->roundTripTime) : 0;
}

LinkCounts link_counts(const NetLink* link) {
    LinkCounts c;
    if (link) {
        c.datagrams_sent = link->host->totalSentPackets;
        c.datagrams_received = link->host->totalReceivedPackets;
        // ENet counts UDP payloads alone. Ten datagrams of 50 bytes give 500 + 10 * 28 = 780.
        c.bytes_sent = link->host->totalSentData + c.datagrams_sent * IP_UDP_HEADERS;
        c.bytes_received = link->host->totalReceivedData + c.datagrams_received * IP_UDP_HEADERS;
    }
    return c;
}

std::vector<std::string> machine_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // The null test has to come first, as getifaddrs lists interfaces that have no address.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP)) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            out.push_back(text);
        }
    }
    freeifaddrs(list);
    return out;
}

// Every datagram at a link with an intercept goes through its sorter
// before ENet reads it.
static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    // Returning 1 tells ENet the datagram is dealt with; 0 lets it read on. A host with no sorter
    // falls out of the loop and is read as usual.
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    for (NetLink* link : intercepting) {
        if (link->host != host || !link->sort) {
            continue;
        }
        switch (link->sort(place_of(link, host->receivedAddress), data, size)) {
        case DatagramSort::enet:
            return 0;
        case DatagramSort::keep:
            // Each kept datagram replaces the one before it, and one above 1024 bytes is not kept.
            if (size <= MAX_PACKET) {
                link->foreign_datagram.assign(data, data + size);
            }
            return 1;
        case DatagramSort::drop:
            return 1;
        case DatagramSort::from_peer:
            // ENet takes a peer's datagrams only from the address it knows.
            if (link->peer) {
                // Set before ENet compares the sender with its peer; without it the datagram would
                // be ignored as a stranger's.
                host->receivedAddress = link->peer->address;
            }
            return 0;
        }
    }
    return 0;
}

NetLink* open_unjoined(bool hosting, int port, SortDatagram sort, std::string& why) {
    NetLink* link = open_host(port, why);
    if (link) {
        link->host->intercept = intercept;
        link->joining = !hosting;
        link->sort = std::move(sort);
        intercepting.push_back(link);
    }
    return link;
}

int link_port(const NetLink* link) {
    return link ? enet_port(link->host) : 0;
}

int link_ipv6_port(const NetLink* link) {
    return link ? ipv6_port(link->v6) : 0;
}

void expect_joiner(NetLink* link, uint32_t token, const std::vector<LinkAddress>& from) {
    link->connect_data = token;
    link->joiners = from;
}

void connect_to_any(NetLink* link, const std::vector<LinkAddress>& to, uint32_t token) {
    for (const LinkAddress& a : to) {
        // Stops at 15 attempts, one short of the 16 peer slots.
        if (link->tries.size() + 1 >= static_cast<size_t>(PEER_SLOTS)) {
            break;
        }
        const ENetAddress e = enet_address(link, a);
        ENetPeer* peer = e.host ? enet_host_connect(link->host, &e, CHANNELS, token) : nullptr;
        if (peer) {
            enet_peer_timeout(peer, 32, JOIN_TIMEOUT_MS, JOIN_TIMEOUT_MS);
            link->tries.push_back(peer);
        }
    }
}

static void send_raw(NetLink* link, const LinkAddress& to, const uint8_t* data, size_t size) {
    // Goes straight out of the IPv6 socket, as the shims are for ENet's own traffic.
    if (to.v6) {
        ipv6_send(link->v6, to, data, size);
        return;
    }
    const ENetAddress e = enet_address(link, to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(data);
    buffer.dataLength = size;
    // Bypasses ENet's protocol: no header or checksum is added, and link_counts does not include
    // it.
    enet_socket_send(link->host->socket, &e, &buffer, 1);
}

void send_datagram(NetLink* link, const LinkAddress& to, const std::vector<uint8_t>& bytes) {
    send_raw(link, to, bytes.data(), bytes.size());
}

bool take_foreign_datagram(NetLink* link, int wait_ms, std::vector<uint8_t>& datagram) {
    ENetEvent event;
    // The intercept fills foreign_datagram during this call. A kept datagram is no ENet event, so
    // it does not cut the wait short, and of several the last is handed over.
    if (service(link, &event, wait_ms) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
    }
    if (link->foreign_datagram.empty()) {
        return false;
    }
    datagram.swap(link->foreign_datagram);
    // After the swap this holds the caller's old bytes; left there, they would pass for a new
    // datagram on the next call.
    link->foreign_datagram.clear();
    return true;
}

LinkAddress peer_address(const NetLink* link) {
    return link && link->peer ? place_of(link, link->peer->address) : LinkAddress{};
}

void set_peer_address(NetLink* link, const LinkAddress& to) {
    if (link && link->peer) {
        // Written into ENet's peer directly, so its next datagrams go there. From then on ENet
        // accepts the peer from this address alone, and those coming by the old path need the
        // sorter to answer `from_peer`.
        link->peer->address = enet_address(link, to);
    }
}

void set_link_pump(NetLink* link, std::function<void()> pump) {
    if (link) {
        link->pump = std::move(pump);
    }
}

bool resolve_ipv4(const std::string& name, int port, LinkAddress& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type. The first
    // result is used, and `out` is untouched on failure.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    out.ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    out.port = static_cast<uint16_t>(port);
    freeaddrinfo(found);
    return true;
}

void leave_silence_to_game(NetLink* link) {
    if (link && link->peer) {
        // Must follow the connection: tune_peer, called when it is made, would set the 12 s
        // timeout again.
        enet_peer_timeout(link->peer, 32, PLAY_LINK_TIMEOUT_MS, PLAY_LINK_TIMEOUT_MS);
    }
}
