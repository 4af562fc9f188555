// Frame rendering: a full redraw into the back buffer every time, then one
// copy to the window, so a half-drawn picture is never seen.
#include "render.h"

#include "enlarged_frame.h"

#include <cstdio>
#include <cstdlib>

static const int VISIBLE_W = 640;
static const int VISIBLE_H = 480;
static const int TEXT_Y = 20;
static const int P1_SCORE_X = 20;
static const int P2_SCORE_X = 550;
static const int CREDIT_X = 300;
static const int CORNER_X = 130; // a line of up to 20 characters before the credit
static const int TRANSPARENT_TEXT_BG = -1;
static const int LINE_H = 14;

// The copy to the window only: the frame itself is always composed at
// 640x480 in the back buffer.
static int frame_scale = 1, frame_x = 0, frame_y = 0;
static bool enlarge_into_window = false;
static bool shown_once = false;
static const char* last_note = nullptr;
static const char* corner_text = nullptr;
static BITMAP* frame_overlay = nullptr;
static std::string corner_shown;
static MatchState last_shown{};

// Where an image lies in the picture, and where it lay in the last one
// shown: both are to be drawn again when it moved.
static int moved(int x, int y, int was_x, int was_y, const BITMAP* image, FrameArea* out) {
    if (x == was_x && y == was_y) {
        return 0;
    }
    out[0] = FrameArea{x, y, image->w, image->h};
    out[1] = FrameArea{was_x, was_y, image->w, image->h};
    return 2;
}

// The picture is made of the state alone (the background and the credit
// line never change), so what differs from the last picture shown is where
// the paddles and the ball were and are, or everything when a score
// changed. Enlarged, the whole picture is several megabytes for the X
// server to copy; the few rectangles that changed are sent instead, and
// frames between two ticks send nothing (measured at --scale 3, sending
// every frame whole: p99 from key to screen 13.1 ms; 1x: 10.9 ms).
static void show_changed_areas(const MatchState& state, const GameAssets& assets) {
    FrameArea areas[6];
    int n = 0;
    if (!shown_once || state.p1.score != last_shown.p1.score ||
        state.p2.score != last_shown.p2.score) {
        areas[n++] = FrameArea{0, 0, VISIBLE_W, VISIBLE_H};
    } else {
        const MatchState& was = last_shown;
        n += moved(state.p2.x, state.p2.y, was.p2.x, was.p2.y, assets.paddle2, areas + n);
        n += moved(state.p1.x, state.p1.y, was.p1.x, was.p1.y, assets.paddle1, areas + n);
        n += moved(state.ball.x, state.ball.y, was.ball.x, was.ball.y, assets.ball, areas + n);
    }
    if (n > 0) {
        show_enlarged_areas(assets.buffer, frame_scale, frame_x, frame_y, areas, n);
    }
    last_shown = state;
    shown_once = true;
}

void window_to_picture(int wx, int wy, int& x, int& y) {
    x = (wx - frame_x) / frame_scale;
    y = (wy - frame_y) / frame_scale;
}

void place_frame(int scale, int x, int y) {
    frame_scale = scale;
    frame_x = x;
    frame_y = y;
    enlarge_into_window = can_enlarge_into_window(scale, x, y);
    shown_once = false;
}

// Every image goes through masked_blit, the background too: its pink pixels
// let the grey fill show through.
static void draw_sprite_at(BITMAP* target, BITMAP* image, int x, int y) {
    masked_blit(image, target, 0, 0, x, y, image->w, image->h);
}

// Whatever lies right of column 639 or below row 479 stays unseen.
static void copy_to_window(const MatchState& state, const GameAssets& assets) {
    BITMAP* buffer = assets.buffer;
    if (frame_scale == 1) {
        blit(buffer, screen, 0, 0, frame_x, frame_y, VISIBLE_W, VISIBLE_H);
    } else if (enlarge_into_window) {
        show_changed_areas(state, assets);
    } else {
        // The library's stretch takes the nearest pixel: whole blocks, no blur.
        stretch_blit(buffer, screen, 0, 0, VISIBLE_W, VISIBLE_H, frame_x, frame_y,
                     VISIBLE_W * frame_scale, VISIBLE_H * frame_scale);
    }
}

// A line of text on a pale yellow band across the middle of the field.
static void draw_note(BITMAP* buffer, const char* note) {
    const int y = VISIBLE_H / 2;
    rectfill(buffer, 0, y - LINE_H, VISIBLE_W - 1, y + LINE_H, makecol(255, 255, 160));
    textout_centre_ex(buffer, font, note, VISIBLE_W / 2, y - 4, makecol(0, 0, 0),
                      TRANSPARENT_TEXT_BG);
}

void compose_frame(const MatchState& state, const GameAssets& assets, const char* note) {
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

    if (note) {
        draw_note(buffer, note);
    }
    if (corner_text) {
        // In the bar above the field, between the left score and the credit.
        textout_ex(buffer, font, corner_text, CORNER_X, TEXT_Y, makecol(3, 2, 2),
                   TRANSPARENT_TEXT_BG);
    }
    if (frame_overlay) {
        masked_blit(frame_overlay, buffer, 0, 0, 0, 0, VISIBLE_W, VISIBLE_H);
    }
}

void set_frame_overlay(BITMAP* overlay) {
    frame_overlay = overlay;
    shown_once = false; // what lies under it changed everywhere
}

void set_corner_text(const char* text) {
    const std::string now = text ? text : "";
    if (now != corner_shown) {
        shown_once = false; // the corner is not among the moving images
        corner_shown = now;
    }
    corner_text = text;
}

void draw_frame(const MatchState& state, const GameAssets& assets, const char* note) {
    compose_frame(state, assets, note);
    // A note that comes or goes changes more than the moving images.
    if (note != last_note) {
        shown_once = false;
        last_note = note;
    }
    copy_to_window(state, assets);
}

void show_whole_picture(const GameAssets& assets) {
    shown_once = false;
    MatchState none{};
    copy_to_window(none, assets);
    shown_once = false; // the match's next frame is sent whole
}

void write_screen_text_file(const std::string& text) {
    static const char* path = std::getenv("PADDLEBALL_SCREEN_TEXT");
    static std::string written;
    if (!path || !*path || text == written) {
        return;
    }
    written = text;
    // Whole or not at all, for a reader that looks at any moment.
    const std::string part = std::string(path) + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(part.c_str(), path);
    }
}
