#pragma once

// The brokers a match by a code may meet on, in the order they are tried,
// and the one a code names: the host meets on the first that answers and
// its code says which (a code on the first is the plain ten characters),
// so that the joining game and the watchers go straight there.
#include "broker_link.h"
#include "server_list.h"

#include <string>
#include <vector>

struct OnlineConfig;

// How long a broker that is not the list's last has to answer before the
// next is tried.
inline constexpr int BROKER_TRY_MS = 2500;

// The list the player gave, or the defaults; false with the line that says
// why.
bool read_brokers(const OnlineConfig& config, std::vector<ServerPlace>& brokers, std::string& why);

// The first broker that answers, from place `from` on and then those
// before it: each but the last within BROKER_TRY_MS, the last within the
// whole BROKER_TIMEOUT_MS. `chosen` is its place. Null with one line
// naming each broker tried and why it failed.
BrokerLink* open_first_broker(const std::vector<ServerPlace>& brokers, size_t from,
                              const std::string& will_topic, size_t max_payload, size_t& chosen,
                              std::string& why);

// The broker a code names (`place`, as read_match_code gives it): false
// with the line that says the game does not know it.
bool code_broker_known(const std::vector<ServerPlace>& brokers, size_t place, std::string& why);
// Whether `typed` is a code whose broker the config's list has not (the
// line in `why`): a mistake of the command line, said before anything
// else is tried.
bool code_broker_unknown(const OnlineConfig& config, const std::string& typed, std::string& why);
// A joining game's or a watcher's connection to the code's broker; null
// with a line that names it as the code's.
BrokerLink* open_code_broker(const ServerPlace& broker, size_t max_payload, std::string& why);
