#pragma once

// Watching a network match: the host's confirmed match, as its recording
// holds it, played in this window a few seconds behind the players, with
// its music and cues; a watcher who comes late sees the present moment at
// once, the ticks before run through the rules unseen. The stream is
// untrusted as a recording is: read by the same reader, its state checked
// at every segment.
#include "game.h"
#include "net_link.h"

#include <string>

// Ticks a watcher keeps between itself and the last whole segment it has:
// a segment comes whole every 5 s, so this much keeps the picture moving
// through the wait for the next (measured on the tests' lossy link).
inline constexpr int WATCH_LEAD_TICKS = 600;

struct CodeWatch;

// Plays until the match's end, Escape or an ending signal, and returns the
// line of its end (the winner's, or why it ended; said on standard error
// too), empty when the watcher left. With `record_path`, what came is
// written there, a recording like the players' own. The match comes from
// its host over `link`, or through the broker `by_code` (the other null);
// either is closed at the end.
std::string watch_network_game(NetLink* link, CodeWatch* by_code, MatchState& state,
                               GameAssets& assets, const std::string& record_path);

// The watcher's line in the corner of the match's bar, in the language in
// use: how far behind the players it sees the match.
std::string watcher_lead_line();
