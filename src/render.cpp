// Frame rendering: a full redraw into the back buffer every time, then one
// copy to the window, so a half-drawn picture is never seen.
#include "render.h"

#include "show.h"
#include "translation.h"

#include <algorithm>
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
// The arcade match's show: the ball's places of its last ticks behind it
// from a speed of 8 (fading into the pitch), the rally's count between the
// credit and player 2's score, a strip along the edge behind the side that
// missed a point, in the scorer's paddle's colour.
static const int TRAIL_FROM_SPEED = 8;
static const int TRAIL_STEPS = 3;
static const int TRAIL_ALPHA[TRAIL_STEPS] = {150, 95, 45}; // the nearest first
static const int RALLY_X = 400;
static const int RALLY_W = 140;
static const int TEXT_H = 8;
static const int FLASH_W = 6;

// The copy to the window only: the frame itself is always composed at
// 640x480 in the back buffer.
static int frame_scale = 1, frame_x = 0, frame_y = 0;
static bool enlarge_into_window = false;
static bool whole_frames = true;
static bool shown_once = false;
static const char* last_note = nullptr;
static const char* corner_text = nullptr;
static BITMAP* frame_overlay = nullptr;
static std::string corner_shown;
static MatchState last_shown{};
static bool show_was_on = true;

static bool shows(const MatchState& s) {
    return s.rules == Rules::arcade && match_show();
}

static bool has_trail(const MatchState& s) {
    return shows(s) && std::abs(s.ball.dx) >= TRAIL_FROM_SPEED && !s.p1_serving && !s.p2_serving;
}

// The box of the ball and its trail: where it is and was the last ticks,
// by its velocity.
static FrameArea trail_box(const MatchState& s, const BITMAP* ball) {
    const int far_x = s.ball.x - TRAIL_STEPS * s.ball.dx;
    const int far_y = s.ball.y - TRAIL_STEPS * s.ball.dy;
    const int x0 = std::min(s.ball.x, far_x), y0 = std::min(s.ball.y, far_y);
    const int x1 = std::max(s.ball.x, far_x) + ball->w, y1 = std::max(s.ball.y, far_y) + ball->h;
    return FrameArea{x0, y0, x1 - x0, y1 - y0};
}

static int shown_rally(const MatchState& s) {
    return shows(s) ? s.show.rally : 0;
}

static int flash_side(const MatchState& s) {
    return shows(s) && s.show.flash > 0 ? s.show.missed : 0;
}

static FrameArea flash_strip(int side) {
    return FrameArea{side == 1 ? 0 : VISIBLE_W - FLASH_W, 0, FLASH_W, VISIBLE_H};
}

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
int frame_changes(const MatchState& now, const MatchState& was, const GameAssets& assets,
                  FrameArea* out) {
    int n = 0;
    if (now.p1.score != was.p1.score || now.p2.score != was.p2.score) {
        out[n++] = FrameArea{0, 0, VISIBLE_W, VISIBLE_H};
        return n;
    }
    n += moved(now.p2.x, now.p2.y, was.p2.x, was.p2.y, assets.paddle2, out + n);
    n += moved(now.p1.x, now.p1.y, was.p1.x, was.p1.y, assets.paddle1, out + n);
    n += moved(now.ball.x, now.ball.y, was.ball.x, was.ball.y, assets.ball, out + n);
    // The show: a trail wherever one is or was, the count and the flash
    // when they changed.
    const bool trail_now = has_trail(now), trail_was = has_trail(was);
    if ((trail_now || trail_was) &&
        (now.ball.x != was.ball.x || now.ball.y != was.ball.y || trail_now != trail_was)) {
        if (trail_now) {
            out[n++] = trail_box(now, assets.ball);
        }
        if (trail_was) {
            out[n++] = trail_box(was, assets.ball);
        }
    }
    if (shown_rally(now) != shown_rally(was)) {
        out[n++] = FrameArea{RALLY_X, TEXT_Y, RALLY_W, TEXT_H};
    }
    const int flash_now = flash_side(now), flash_was = flash_side(was);
    if (flash_now != flash_was) {
        if (flash_now) {
            out[n++] = flash_strip(flash_now);
        }
        if (flash_was) {
            out[n++] = flash_strip(flash_was);
        }
    }
    return n;
}

// The areas to the window, through the library where the picture is not
// written into the window's image: its blit and stretch push each
// rectangle to the X server as they copy it.
static void send_areas(BITMAP* buffer, const FrameArea* areas, int n) {
    if (enlarge_into_window) {
        show_enlarged_areas(buffer, frame_scale, frame_x, frame_y, areas, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int x0 = std::max(areas[i].x, 0), y0 = std::max(areas[i].y, 0);
        const int w = std::min(areas[i].x + areas[i].w, VISIBLE_W) - x0;
        const int h = std::min(areas[i].y + areas[i].h, VISIBLE_H) - y0;
        if (w <= 0 || h <= 0) {
            continue;
        }
        const int s = frame_scale;
        if (s == 1) {
            blit(buffer, screen, x0, y0, frame_x + x0, frame_y + y0, w, h);
        } else {
            // The library's stretch takes the nearest pixel: whole blocks, no blur.
            stretch_blit(buffer, screen, x0, y0, w, h, frame_x + x0 * s, frame_y + y0 * s, w * s,
                         h * s);
        }
    }
}

static void show_changed_areas(const MatchState& state, const GameAssets& assets) {
    FrameArea areas[FRAME_CHANGES_MAX];
    int n = 0;
    if (!shown_once || show_was_on != match_show()) {
        areas[n++] = FrameArea{0, 0, VISIBLE_W, VISIBLE_H};
    } else {
        n = frame_changes(state, last_shown, assets, areas);
    }
    show_was_on = match_show();
    if (n > 0) {
        send_areas(assets.buffer, areas, n);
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

void send_whole_frames(bool whole) {
    whole_frames = whole;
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
    if (frame_scale == 1 && whole_frames) {
        blit(buffer, screen, 0, 0, frame_x, frame_y, VISIBLE_W, VISIBLE_H);
    } else if (enlarge_into_window || !whole_frames) {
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

// The ball's places of its last ticks, the farthest the faintest, blended
// into what lies under them (the library skips the ball's pink).
static void draw_trail(BITMAP* buffer, const MatchState& s, BITMAP* ball) {
    for (int k = TRAIL_STEPS; k >= 1; --k) {
        set_trans_blender(0, 0, 0, TRAIL_ALPHA[k - 1]);
        draw_trans_sprite(buffer, ball, s.ball.x - k * s.ball.dx, s.ball.y - k * s.ball.dy);
    }
}

// The scorer's paddle's colour: its middle pixel.
static int paddle_colour(const BITMAP* paddle) {
    return getpixel(const_cast<BITMAP*>(paddle), paddle->w / 2, paddle->h / 2);
}

// What the arcade match shows beneath the paddles and the ball.
static void draw_show_under(BITMAP* buffer, const MatchState& state, const GameAssets& assets) {
    if (const int side = flash_side(state)) {
        const FrameArea a = flash_strip(side);
        rectfill(buffer, a.x, a.y, a.x + a.w - 1, a.y + a.h - 1,
                 paddle_colour(side == 1 ? assets.paddle2 : assets.paddle1));
    }
    if (has_trail(state)) {
        draw_trail(buffer, state, assets.ball);
    }
}

void compose_frame(const MatchState& state, const GameAssets& assets, const char* note) {
    BITMAP* buffer = assets.buffer;
    clear_to_color(buffer, makecol(150, 150, 150));
    draw_sprite_at(buffer, assets.background, 0, 0);
    if (shows(state)) {
        draw_show_under(buffer, state, assets);
    }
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
    if (const int rally = shown_rally(state)) {
        char count[48];
        std::snprintf(count, sizeof count, tr("wymiana %d"), rally);
        textout_ex(buffer, font, count, RALLY_X, TEXT_Y, credit_colour, TRANSPARENT_TEXT_BG);
    }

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

// Sending only what changed, the frame is composed only there too: each
// area under the back buffer's clipping rectangle, which every drawing
// call of the frame keeps to, so the pixels there are those of the whole
// frame; a frame equal to the last is neither composed nor sent.
static bool draw_only_what_changed(const MatchState& state, const GameAssets& assets,
                                   const char* note) {
    if (whole_frames || !shown_once || show_was_on != match_show()) {
        return false;
    }
    FrameArea areas[FRAME_CHANGES_MAX];
    const int n = frame_changes(state, last_shown, assets, areas);
    BITMAP* buffer = assets.buffer;
    for (int i = 0; i < n; ++i) {
        const FrameArea& a = areas[i];
        // An area partly off the buffer is clipped to it by the library.
        set_clip_rect(buffer, a.x, a.y, a.x + a.w - 1, a.y + a.h - 1);
        compose_frame(state, assets, note);
    }
    set_clip_rect(buffer, 0, 0, buffer->w - 1, buffer->h - 1);
    if (n > 0) {
        send_areas(buffer, areas, n);
    }
    last_shown = state;
    return true;
}

void draw_frame(const MatchState& state, const GameAssets& assets, const char* note) {
    // A note that comes or goes changes more than the moving images.
    if (note != last_note) {
        shown_once = false;
        last_note = note;
    }
    if (draw_only_what_changed(state, assets, note)) {
        return;
    }
    compose_frame(state, assets, note);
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
