#pragma once

// Watching a network match as the command line asks for it: from its
// host (--watch) or through the broker by its watch code (--watch-code).
#include "options.h"
#include "way_to_play.h"

WayToPlay watching(const Options& options);
