#pragma once

// The front end (paddleball --menu): a title menu that reaches every way
// to play, settings that are kept, a pause in every match and a rematch
// after it. It calls what the command line calls: a menu item that starts
// a match builds the same setup the options would.
#include "options.h"
#include "way_to_play.h"

// Before the window: the settings read, and the window they ask for, the
// command line's --scale and --fullscreen over them. After the start-up:
// the menus until the player leaves with "Wyjście" or an ending signal;
// the settings' volumes applied from the start.
WayToPlay front_end(const Options& options);
