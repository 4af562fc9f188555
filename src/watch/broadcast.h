#pragma once

// A host's match through the MQTT broker, for watchers by a watch code:
// one stream out from the host whatever their number (the broker fans it
// out). The host publishes only while someone watches that way, one
// retained message that holds the match so far, replaced as it grows; a
// watcher who subscribes gets it at once, whenever it comes.
#include "online_game.h"

#include <cstdint>
#include <string>
#include <vector>

struct Broadcast;

// Before the window: a new watch code and the broker; null with why.
Broadcast* start_broadcast(const OnlineConfig& config, std::string& code, std::string& why);

// At every look of the match: what the watchers said taken, the stream
// published when it grew (or when a watcher came, or to keep it fresh)
// while anyone watches. Returns how many watch through the broker.
int broadcast_step(Broadcast* b, const std::vector<uint8_t>& stream);

// What was published so far, in bytes (MQTT's own framing aside).
uint64_t broadcast_bytes(const Broadcast* b);

// The retained match cleared, the broker left.
void stop_broadcast(Broadcast* b);

// The line a host's window shows for watchers.
std::string watch_code_line(const std::string& code);
