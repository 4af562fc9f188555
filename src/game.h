// The shared records of the game: the state of a match and the loaded media.
// Plain data, passed by reference; the rules change MatchState, the renderer
// only reads it.
#pragma once

#include <allegro.h>
#include <cstdint>

struct Paddle {
    int x;     // left edge; fixed after set-up
    int y;     // top edge
    int step;  // pixels moved per tick while a movement key is held
    int score; // points won
};

struct Ball {
    int x, y;   // top-left corner of the ball image
    int dx, dy; // pixels moved per tick on each axis
};

// Which rules a match is played by: the classic ones, where a paddle only
// turns the ball, or the arcade ones, where it aims the ball and a rally
// speeds it up (src/arcade.h).
enum class Rules : uint8_t { classic = 0, arcade = 1 };

// What an arcade match shows beside its rules, worked out by each tick
// from the match alone, so that a recording, a watcher and both sides of a
// network match draw the same; in no hash (it decides nothing), and zero
// by the classic rules.
struct MatchShow {
    uint8_t rally = 0;   // the rally's returns to show, 4 or more; 0: none
    uint8_t linger = 0;  // ticks an ended rally's count still stands
    uint8_t flash = 0;   // ticks a point's flash still shows
    uint8_t missed = 0;  // the side that missed it: 1 left, 2 right
    uint8_t longest = 0; // the match's longest rally, in returns
};

struct MatchState {
    Paddle p1; // player 1, left
    Paddle p2; // player 2, right
    Ball ball;
    bool p1_serving; // player 1 holds the ball and may serve
    bool p2_serving; // player 2 holds the ball and may serve
    Rules rules;     // for the whole match
    uint8_t rally;   // arcade: the paddles' touches since the serve, at most 255
    MatchShow show;  // arcade: what the match shows beside its rules
};

// Everything the game loads at start-up, owned by main for the whole run.
struct GameAssets {
    BITMAP* buffer;     // 800x600 back buffer; only its top-left 640x480 is shown
    BITMAP* ball;       // sprites/ball.bmp
    BITMAP* paddle1;    // sprites/padle.bmp, player 1
    BITMAP* paddle2;    // sprites/padle2.bmp, player 2
    BITMAP* background; // backgrounds/bg.bmp
    SAMPLE* music;      // music/mortal.wav, looped under play
    SAMPLE* applause;   // sound/applause.wav, the point cue
    SAMPLE* hit;        // sound/vizi.wav, the paddle hit cue
};
