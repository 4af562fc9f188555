#pragma once

#include "game.h"

// Fills the state with the set-up of a new match: both paddles at y 200,
// player 1 holding the ball.
void init_match(MatchState& state);

// One tick (1/100 s) of the rules. Reads key[] and the image sizes, plays
// cues. Returns 0, or the number of the player who has just won (1 or 2).
int play_tick(MatchState& state, const GameAssets& assets);

// The text that announces the winner, for quit_with_message.
const char* winner_text(int winner);
