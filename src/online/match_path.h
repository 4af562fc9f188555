#pragma once

// The path a match by a code travels: directly between the two machines
// where their routers open one, else through the broker both already
// reach. Beneath ENet, which is not told: it sends to its peer's address,
// which is the other machine's, or a loopback shim (local_shim.h) whose
// datagrams this path carries through the broker, sealed under the relay's
// own key (relay_message.h), a few at a time, at most 50 messages a
// second. While relayed, both sides keep trying the direct way (a few
// probes every few seconds); once a probe is answered both ways the
// match moves onto it, and back to the broker should it fall silent. The
// other's datagrams are taken by either path at every moment, so a move
// costs no tick: at worst a few datagrams, which ENet and the inputs'
// repeats make good.
#include "broker_link.h"
#include "local_shim.h"
#include "match_code.h"
#include "net_link.h"
#include "online_defaults.h"
#include "online_message.h"
#include "relay_message.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How long a direct path is tried before the broker carries the match.
inline constexpr int RELAY_AFTER_MS = 3000;

struct MatchPath;

// A side of a match by a code, before its link opens: its code's keys,
// whether it hosts, the player's choice, and the broker the relay uses.
std::shared_ptr<MatchPath> new_match_path(const CodeKeys& keys, bool hosting, RelayChoice choice,
                                          const std::string& broker_host, int broker_port);

// The sorter of the link's datagrams (open_unjoined): the other side's
// probes answered, its answers noted, STUN's answers kept, and the other's
// datagrams by either path taken as its.
SortDatagram path_sorter(const std::shared_ptr<MatchPath>& path);

// The link opened with that sorter: from now on the path is moved on at
// every look at the link, and lives as long as the link.
void attach_path(const std::shared_ptr<MatchPath>& path, NetLink* link);

// What the meeting told: this side's number and the other's (the senders
// of their messages), and where the other may be reached.
void path_meets(MatchPath& path, uint64_t me, uint64_t them, const std::vector<Candidate>& theirs);

// While the two meet: probes to every place of the other's, at most every
// 100 ms; each opens this side's router for the other.
void path_probe(MatchPath& path);

// The relay, ready: its own connection to the broker, subscribed, and the
// shim; false with the line that says why.
bool path_open_relay(MatchPath& path, std::string& why);
// Where ENet reaches the other through the broker (the shim).
LinkAddress path_relay_address(const MatchPath& path);
RelayChoice path_choice(const MatchPath& path);

// What the match shows of its path (at most 20 characters: "serwer 84 ms",
// "wprost 31 ms") with ENet's round trip, and what it keeps: each move
// since the last call ("relay", "direct"), for the figures file.
std::string path_corner_text(const MatchPath& path, int round_trip_ms);
std::vector<std::string> path_take_moves(MatchPath& path);
// Whether the broker carries the match now, and whether its connection is
// up (the line of a match lost while it was not names it).
bool path_relayed(const MatchPath& path);
bool path_broker_up(const MatchPath& path);
std::string path_broker_name(const MatchPath& path);
// Bytes this side has published through the relay so far, the other's
// messages lost because the relay's queue was full, and messages that
// reached the queue but were not the other's new batches (none, while the
// filter keeps the queue for them alone).
uint64_t path_relayed_bytes(const MatchPath& path);
uint64_t path_relayed_messages(const MatchPath& path);
uint64_t path_relay_queue_dropped(const MatchPath& path);
uint64_t path_relay_queue_refused(const MatchPath& path);
// The fresh connections the relay moved onto, the broker silent.
uint64_t path_relay_fresh_connections(const MatchPath& path);
// How many addresses the other side sent at the meeting (none from a side
// that goes through the broker all the way).
uint64_t path_their_places(const MatchPath& path);
