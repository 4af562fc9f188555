#pragma once

#include "game.h"

// What a player may know of the rules to play by them.
inline constexpr int PADDLE_START_Y = 200; // also where both paddles return after a point
inline constexpr int BOUNCE_BOTTOM_Y = 465;
inline constexpr int BOUNCE_TOP_Y = 0;

// Fills the state with the set-up of a new match: both paddles at y 200,
// player 1 holding the ball.
void init_match(MatchState& state);

// One player's three controls in one tick: what the rules read, whoever
// plays. A person's come from key[], a computer's from its decision.
struct PlayerInput {
    bool up, down, serve;
};

// Who gives each side its controls this tick: a player whose pointer is
// null is a person, whose keys are read from key[] at the moment each rule
// looks at them (player 1: W, S, F; player 2: Up, Down, Space).
struct TickInput {
    const PlayerInput* p1 = nullptr;
    const PlayerInput* p2 = nullptr;
};

// One tick (1/100 s) of the rules. Reads the controls and the image sizes,
// plays cues. Returns 0, or the number of the player who has just won (1 or
// 2). Nothing in the rules knows who is playing.
int play_tick(MatchState& state, const GameAssets& assets, const TickInput& input = {});

// The text that announces the winner, for quit_with_message.
const char* winner_text(int winner);
