#pragma once

#include "game.h"

// Creates the back buffer and loads the seven media files in their fixed
// order. The first one that can't be had ends the game with its own message.
void load_assets(GameAssets& assets);
