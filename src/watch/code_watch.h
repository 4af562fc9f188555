#pragma once

// A watcher by a watch code: the match as the host publishes it through
// the broker, the watcher's word that it watches said every few seconds.
#include "online_game.h"

#include <cstdint>
#include <string>
#include <vector>

struct CodeWatch;

// Before the window: the code read, its keys, the broker; null with one
// line in `why`.
CodeWatch* open_code_watch(const OnlineConfig& config, const std::string& typed, std::string& why);

// At every look: says it watches when due, takes what came; true with the
// newest stream of the match when one came since the last call.
bool code_watch_step(CodeWatch* w, std::vector<uint8_t>& stream);

// Whether the broker is still there.
bool code_watch_connected(CodeWatch* w);

void close_code_watch(CodeWatch* w);
