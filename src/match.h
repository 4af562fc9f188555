#pragma once

#include "cues.h"
#include "game.h"

#include <cstdint>

// What a player may know of the rules to play by them.
inline constexpr int PADDLE_START_Y = 200; // also where both paddles return after a point
inline constexpr int BOUNCE_BOTTOM_Y = 465;
inline constexpr int BOUNCE_TOP_Y = 0;
inline constexpr int SERVE_SPEED = 5;    // each axis, pixels a tick, as a serve leaves
inline constexpr int WINNING_SCORE = 10; // points
inline constexpr int FIELD_H = 480;      // pixels: the paddles stay within it

// Fills the state with the set-up of a new match: both paddles at y 200,
// player 1 holding the ball, to be played by these rules.
void init_match(MatchState& state, Rules rules = Rules::classic);

// One player's three controls in one tick: what the rules read, whoever
// plays. A person's come from key[], a computer's from its decision.
struct PlayerInput {
    bool up, down, serve;
};

// A person's three keys, as scancodes of key[]: the two-person game's are
// W, S, F for player 1 and Up, Down, Space for player 2.
struct KeyBinding {
    int up, down, serve;
};
inline constexpr KeyBinding USUAL_KEYS[2] = {{KEY_W, KEY_S, KEY_F}, {KEY_UP, KEY_DOWN, KEY_SPACE}};

// What a tick did that reaches the speakers and the clock, for a caller that
// runs the rules silently: a check of a recording, ticks run again.
struct TickEvents {
    int points = 0; // point cues, each followed by the pause after a point
    int hits = 0;   // hit cues
    // What the last of each says by the arcade rules (none by the classic).
    CueVoice point_voice, hit_voice;
};

// Who gives each side its controls this tick: a player whose pointer is
// null is a person, whose keys are read from key[] at the moment each rule
// looks at them (player 1: W, S, F; player 2: Up, Down, Space).
struct TickInput {
    const PlayerInput* p1 = nullptr;
    const PlayerInput* p2 = nullptr;
    // When set, seen[0] and seen[1] get each player's controls as the rules
    // read them this tick (a person's keys at the moment each rule looked).
    PlayerInput* seen = nullptr;
    // When set, the cues and the pause after a point are not played but
    // counted here.
    TickEvents* silent = nullptr;
    // A person's game controller, read once this tick: a control held on it
    // counts as that player's key held (player 1: pad1, player 2: pad2).
    // Null, only the keys.
    const PlayerInput* pad1 = nullptr;
    const PlayerInput* pad2 = nullptr;
    // A person's keys when they are not the usual ones (the player chose
    // others), read as the usual ones are. Null, the usual.
    const KeyBinding* keys1 = nullptr;
    const KeyBinding* keys2 = nullptr;
};

// One tick (1/100 s) of the rules. Reads the controls and the image sizes,
// plays cues. Returns 0, or the number of the player who has just won (1 or
// 2). Nothing in the rules knows who is playing.
int play_tick(MatchState& state, const GameAssets& assets, const TickInput& input = {});

// The image sizes the rules read: two games, or a game and a recording,
// play the same match only when these agree.
struct RuleSizes {
    int ball_w, ball_h;
    int paddle1_w, paddle1_h;
    int paddle2_w, paddle2_h;
};
RuleSizes rule_sizes(const GameAssets& assets);
bool operator==(const RuleSizes& a, const RuleSizes& b);

// Images of those sizes and nothing more, for running the rules where no
// picture is drawn (a check of a recording): assets.ball, .paddle1 and
// .paddle2 are set, the rest is null.
struct SizeOnlyImages {
    GameAssets assets{};
    explicit SizeOnlyImages(const RuleSizes& sizes);
    ~SizeOnlyImages();
    SizeOnlyImages(const SizeOnlyImages&) = delete;
    SizeOnlyImages& operator=(const SizeOnlyImages&) = delete;
};

// A hash of the whole state, the same on every machine: two runs of the
// rules agree as long as their hashes do.
uint32_t state_hash(const MatchState& state);

// The text that announces the winner, for quit_with_message.
const char* winner_text(int winner);
