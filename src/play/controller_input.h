#pragma once

// A game controller's controls as the rules read a player's.
#include "controllers.h"
#include "match.h"

inline PlayerInput player_input_of(const PadControls& pad) {
    return PlayerInput{pad.up, pad.down, pad.serve};
}
