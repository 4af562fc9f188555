// The shared records of the game: the state of a match and the loaded media.
// Plain data, passed by reference; the rules change MatchState, the renderer
// only reads it.
#pragma once

#include <allegro.h>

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

struct MatchState {
    Paddle p1; // player 1, left
    Paddle p2; // player 2, right
    Ball ball;
    bool p1_serving; // player 1 holds the ball and may serve
    bool p2_serving; // player 2 holds the ball and may serve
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
