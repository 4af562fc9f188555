#pragma once

// What the phases of a network game hand each other: the opening of the
// link (net_open.cpp), the host's wait (host_wait.cpp), the match
// (net_match.cpp) with its watchers' feed (net_watchers.cpp) and figures
// (net_figures.cpp), and the rematch (rematch.cpp). Not for the rest of
// the game, which has net_game.h.
#include "game.h"
#include "net_game.h"
#include "net_message.h"
#include "translation.h"

#include <string>

inline constexpr int CLOSE_LINGER_MS = 500; // for the other to hear why this side ends
inline constexpr int WAIT_LOOK_MS = 20;     // while waiting: how often the window is looked at
// Inputs come a hundred times a second, even while a side is held: this
// long without a single datagram and the link has gone quiet (a lost
// datagram or twenty never come near it), and both sides hold the match
// where it stands; data again within QUIET_END_MS of the last datagram
// resumes it from the same tick (a Wi-Fi hiccup costs a pause, not the
// match). Past that the other is gone. ENet's own timeout, per reliable
// message, is kept longer as the second line.
inline constexpr int QUIET_HOLD_MS = 750;
inline constexpr int QUIET_END_MS = 10000;
inline constexpr int KEEP_ALIVE_MS = 250; // a held side with nothing else to send

inline constexpr const char* LEFT_TEXT = TR_NOOP("Drugi gracz wyszedł z gry.");
inline constexpr const char* LOST_TEXT = TR_NOOP("Połączenie z drugim graczem zostało zerwane.");

// The end of the link, whichever way: the host's announcement at home
// withdrawn, the calls of when_link_ends made, the other told why.
void end_link(NetLink* link, EndReason reason, int linger_ms);

// What the other side's end says to this side's player.
const char* reason_text(EndReason reason);

// This game's greeting: its version, its rules and the sizes they read.
NetHello my_hello(const RuleSizes& sizes, Rules rules);

// The host's announcement at home: the match has begun; and the line its
// wait shows about it.
void announce_match_begun();
std::string home_network_line();

// The host's wait, until the other game has greeted with the same rules
// and opened its window (true); false when this side left or the wait
// ended (said, and in setup.end).
bool wait_for_joiner(NetLink* link, int port, const GameAssets& assets, const NetSetup& setup);
