// Frame rendering: a full redraw into the back buffer every time, then one
// copy to the window, so a half-drawn picture is never seen.
#include "render.h"

static const int VISIBLE_W = 640;
static const int VISIBLE_H = 480;
static const int TEXT_Y = 20;
static const int P1_SCORE_X = 20;
static const int P2_SCORE_X = 550;
static const int CREDIT_X = 300;
static const int TRANSPARENT_TEXT_BG = -1;

// The copy to the window only: the frame itself is always composed at
// 640x480 in the back buffer.
static int frame_scale = 1, frame_x = 0, frame_y = 0;

void place_frame(int scale, int x, int y) {
    frame_scale = scale;
    frame_x = x;
    frame_y = y;
}

// Every image goes through masked_blit, the background too: its pink pixels
// let the grey fill show through.
static void draw_sprite_at(BITMAP* target, BITMAP* image, int x, int y) {
    masked_blit(image, target, 0, 0, x, y, image->w, image->h);
}

void draw_frame(const MatchState& state, const GameAssets& assets) {
    BITMAP* buffer = assets.buffer;
    clear_to_color(buffer, makecol(150, 150, 150));
    draw_sprite_at(buffer, assets.background, 0, 0);
    draw_sprite_at(buffer, assets.paddle2, state.p2.x, state.p2.y);
    draw_sprite_at(buffer, assets.paddle1, state.p1.x, state.p1.y);
    draw_sprite_at(buffer, assets.ball, state.ball.x, state.ball.y);

    // Both colours come out as pure black at 16 bits per pixel.
    const int score_colour = makecol(2, 2, 2);
    const int credit_colour = makecol(3, 2, 2);
    textprintf_ex(buffer, font, P1_SCORE_X, TEXT_Y, score_colour, TRANSPARENT_TEXT_BG, "Score: %d",
                  state.p1.score);
    textprintf_ex(buffer, font, P2_SCORE_X, TEXT_Y, score_colour, TRANSPARENT_TEXT_BG, "Score: %d",
                  state.p2.score);
    textprintf_ex(buffer, font, CREDIT_X, TEXT_Y, credit_colour, TRANSPARENT_TEXT_BG, "by Zelvo");

    // Whatever lies right of column 639 or below row 479 stays unseen.
    if (frame_scale == 1) {
        blit(buffer, screen, 0, 0, frame_x, frame_y, VISIBLE_W, VISIBLE_H);
    } else {
        // The library's stretch takes the nearest pixel: whole blocks, no blur.
        stretch_blit(buffer, screen, 0, 0, VISIBLE_W, VISIBLE_H, frame_x, frame_y,
                     VISIBLE_W * frame_scale, VISIBLE_H * frame_scale);
    }
}
