#pragma once

// The match at one keyboard, as the command line asks for it: two people,
// the computer on a side or both (a demo), or a recording played again;
// and the listing of the controllers, which plays nothing.
#include "options.h"
#include "way_to_play.h"

WayToPlay local_match(const Options& options);

// --list-controllers: what the game sees, and the side each would play.
WayToPlay controllers_listing(const Options& options);
