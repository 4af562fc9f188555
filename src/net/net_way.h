#pragma once

// The network game as the command line asks for it: a host that waits
// (at home, or by a code across the internet, watchers by a code beside
// it), a game that joins one by its address, its name at home or its
// code; and the listing of the games at home, which plays nothing.
#include "options.h"
#include "way_to_play.h"

WayToPlay network_match(const Options& options);

// --list-games: the games the Avahi daemon finds within 2 s (sooner once
// it has told all it knows), one line each.
WayToPlay home_games_listing();
