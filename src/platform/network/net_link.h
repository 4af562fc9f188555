#pragma once

// The one connection of a network game, over ENet (UDP): its connection,
// timeouts and channels, and nothing of the game. Channel 0 carries what
// must arrive (the greeting, the hold), in order; channel 1 the inputs,
// unreliable, each carrying every input the other has not acknowledged, so
// that a lost datagram costs nothing. The host takes the first game that
// connects and turns away any other while it has one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int NET_DEFAULT_PORT = 24250;
// ENet's: reliable data unacknowledged this long, while a link is made.
inline constexpr int LINK_TIMEOUT_MS = 12000;
// ENet's through a match or a watching, where the game's own rule for a
// quiet link (10 s without a message) decides: far behind it.
inline constexpr int PLAY_LINK_TIMEOUT_MS = 120000;
inline constexpr int JOIN_TIMEOUT_MS = 8000; // for the host to answer at all

// Why a connection ended, as the side that ended it says (an ENet
// disconnection's data); a silence that outlasts the timeout is `lost`.
enum class EndReason : uint32_t {
    lost = 0,
    left = 1,
    busy = 2,
    different = 3,
    mismatch = 4,
    over = 5,
    behind = 6, // a watcher that fell too far behind the match
    full = 7    // a watcher beyond the host's limit
};

struct NetLink;

enum class LinkNewsKind { connected, message, ended };
struct LinkNews {
    LinkNewsKind kind = LinkNewsKind::message;
    EndReason reason = EndReason::lost;
    std::vector<uint8_t> data; // a message's bytes
};

// A host that listens on every address of this machine at `port` (its
// IPv6 ones too, where it has them); null, with the reason in `why`, when
// it cannot (the port taken, ...).
NetLink* open_host(int port, std::string& why);
// A connection to a host by name or address; null when the name cannot be
// resolved. Connecting goes on in next_news. A watcher (`watch`) connects
// as one: the host feeds it and never takes it for the other player.
NetLink* open_join(const char* host, int port, std::string& why, bool watch = false);

// From here on the game's own silence rule ends a quiet link, not ENet's
// timeout. ENet counts from the oldest reliable command left
// unacknowledged (its ping, when nothing else is) and retries it at
// doubling intervals: after a cut of a few seconds one retry comes before
// a 12 s timeout, and with it or its acknowledgement lost ENet ended a
// match the link had come back for, its inputs flowing again.
void leave_silence_to_game(NetLink* link);

// A host's watchers: up to `most` games that connect to watch, each fed
// the bytes of `stream` it has not had yet, in order, `whole` marking how
// far they end on a whole piece; one that lags by more than a bound is
// dropped (told so), one that goes costs nothing. Each message: a flag
// byte (1: this one ends on a whole piece), the offset of its bytes in the
// stream (4 bytes, little-endian), then the bytes.
void allow_watchers(NetLink* link, int most);
void feed_watchers(NetLink* link, const std::vector<uint8_t>& stream);
// While the match is held its stream does not grow: each watcher is told
// so by a piece of no bytes at its present offset, flag WATCH_HELD, which
// also keeps its silence rule from ending the watching. A watcher of
// before reads such a piece as nothing (no bytes, no whole piece ended).
inline constexpr uint8_t WATCH_HELD = 2;
void tell_watchers_held(NetLink* link);
int watcher_count(const NetLink* link);
// A new match: every watcher is fed its stream from the start.
void restart_watchers(NetLink* link);
inline constexpr size_t WATCH_HEAD = 5;

// The next thing that happened, waiting up to wait_ms for it; false when
// nothing did. A host's news is about the one game it plays with; another
// game's attempts are answered here (turned away) and never reported.
bool next_news(NetLink* link, LinkNews& news, int wait_ms);

// The sockets the link reads (ENet's, the IPv6 one and its shims'): a
// rest that waits on them is woken by the other's datagrams as they come.
std::vector<int> link_descriptors(const NetLink* link);

bool link_connected(const NetLink* link);
void send_message(NetLink* link, const std::vector<uint8_t>& bytes, bool reliable);
// Sends what is queued at once, without waiting for the next look.
void flush_link(NetLink* link);

// Tells the other why this side ends, after everything already queued, and
// waits up to linger_ms for it to be acknowledged; then the link is gone.
void close_link(NetLink* link, EndReason reason, int linger_ms);

// ENet's estimate of the round trip to the other, in milliseconds.
int link_round_trip_ms(const NetLink* link);

// Bytes on the wire each way (UDP payloads and their IP and UDP headers).
struct LinkCounts {
    uint64_t bytes_sent = 0, bytes_received = 0;
    uint64_t datagrams_sent = 0, datagrams_received = 0;
};
LinkCounts link_counts(const NetLink* link);

// This machine's addresses for another player to join, loopback left out.
std::vector<std::string> machine_addresses();

// Beyond the home network: a host on any port and a joining game that try
// the other's addresses (found through the broker) at once, and the raw
// datagrams that open each home router's way in.
// An address is IPv4 or IPv6: ENet speaks IPv4 itself, and the link
// carries IPv6 beside it (ipv6_ways.h).
struct LinkAddress {
    uint32_t ip = 0; // IPv4, host order; 0 for an IPv6 address
    uint16_t port = 0;
    bool v6 = false;
    uint8_t ip6[16] = {}; // IPv6, network order, when v6
};
// The same address (and, with `port`, the same port).
bool same_host(const LinkAddress& a, const LinkAddress& b);
bool same_place(const LinkAddress& a, const LinkAddress& b);
// As a player writes it: "192.0.2.7:24250", "[2001:db8::7]:24250".
std::string place_text(const LinkAddress& a);
// Its IPv6 addresses beyond its links (global, or unique-local as a
// network of its own gives them), each with `port`.
std::vector<LinkAddress> machine_ipv6_places(int port);

// What a datagram that came to a link's socket is, as the caller sorts it
// (by its sender and its bytes), before ENet reads anything of it: ENet's,
// as it came; not ENet's and kept (the last such, for
// take_foreign_datagram: a STUN server's answer); not ENet's and done with
// (the caller has answered it); or ENet's from the peer by another path
// than the one ENet knows, taken as coming from the peer's address.
enum class DatagramSort { enet, keep, drop, from_peer };
using SortDatagram =
    std::function<DatagramSort(const LinkAddress& from, const uint8_t* data, size_t size)>;
// A link on `port` (0: any free one) that no one has joined yet; as
// `hosting`, it takes a game that connects with the token (set below).
// Every datagram goes through `sort` first.
NetLink* open_unjoined(bool hosting, int port, SortDatagram sort, std::string& why);
// The UDP port it is bound to, and that of its IPv6 socket (0: none).
int link_port(const NetLink* link);
int link_ipv6_port(const NetLink* link);
// The host takes only a game that connects with `token` from one of these
// addresses (the joining game's, as it said them).
void expect_joiner(NetLink* link, uint32_t token, const std::vector<LinkAddress>& from);
// The joining game: a connection to each address at once, with `token`;
// the first that answers is the other, the rest are dropped.
void connect_to_any(NetLink* link, const std::vector<LinkAddress>& to, uint32_t token);
// A datagram of the caller's own, from the link's own socket.
void send_datagram(NetLink* link, const LinkAddress& to, const std::vector<uint8_t>& bytes);
// Services the link for up to wait_ms (nothing of ENet's is taken: before
// a game has joined there is none) and hands over the last foreign
// datagram that came since the last call; false when none did.
bool take_foreign_datagram(NetLink* link, int wait_ms, std::vector<uint8_t>& datagram);
// The address of the game this link plays with, as ENet sends to it; and
// another, from now on (a path of another kind: the other's datagrams
// keep coming in by either, as the sorter says).
LinkAddress peer_address(const NetLink* link);
void set_peer_address(NetLink* link, const LinkAddress& to);
// Called every time the link is looked at (each next_news, each look of a
// link being closed, each flush): the caller's path beside ENet is moved
// on there. Null for none.
void set_link_pump(NetLink* link, std::function<void()> pump);

// A machine's name or address as an IPv4 address; false when it has none.
bool resolve_ipv4(const std::string& name, int port, LinkAddress& out);
// A machine's name or address, IPv4 or IPv6 ("[2001:db8::7]" too), as a
// place of the link: IPv4 where a name has both, as ENet speaks it itself;
// false when it has neither.
bool resolve_place(const std::string& name, int port, LinkAddress& out);
