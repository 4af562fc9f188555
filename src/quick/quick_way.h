#pragma once

// A match with a stranger from the command line (--quick): the search on
// the brokers' pool before any window, the terminal saying how it goes;
// once a stranger is found, the network match by the code the two agreed,
// as --host --online or --join-code plays it.
#include "options.h"
#include "way_to_play.h"

WayToPlay quick_match(const Options& options);
