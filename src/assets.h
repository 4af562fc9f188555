#pragma once

#include "game.h"
#include "match.h"

// Creates the back buffer and loads the seven media files in their fixed
// order. The first one that can't be had ends the game with its own message.
void load_assets(GameAssets& assets);

// A picture or a sound through the library's loader, only when the file
// passes the check made before it (media_check.h); null otherwise.
BITMAP* load_checked_bmp(const char* path);
SAMPLE* load_checked_wav(const char* path);

// The pictures whose sizes the rules read.
inline constexpr const char* BALL_PATH = "sprites/ball.bmp";
inline constexpr const char* PADDLE1_PATH = "sprites/padle.bmp";
inline constexpr const char* PADDLE2_PATH = "sprites/padle2.bmp";

// Their sizes as the game would load them, read from the files without the
// library; false if one of them would not load.
bool installed_rule_sizes(RuleSizes& sizes);
