// The pictures the screens are made over: see look_pictures.h.
#include "look_pictures.h"

#include "match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Builds four bitmaps on first use and keeps them until free_look_pictures: the pitch, its dimmed
// copy, a dimmed copy of the back buffer and a layer for the caller to draw into. dimmed_field
// copies whatever the back buffer holds, so the field must be composed there first. The bitmaps
// stay owned here, and callers must not destroy them.
static const int PICTURE_W = 640;
static const int PICTURE_H = 480;
// Where the background's top touchline runs, and the paddle's body.
static const int LINE_X = 5, LINE_Y = 45;

static BITMAP* pitch = nullptr;
static BITMAP* pitch_dim = nullptr;
static BITMAP* field_dim = nullptr;
static BITMAP* layer = nullptr;
// The state field_dim was made from; it means nothing until field_made is set.
static MatchState field_dimmed{};
static bool field_made = false;

// Null when the bitmap cannot be created; the next call then tries again. A new bitmap's pixels
// are undefined until drawn.
static BITMAP* made(BITMAP*& b) {
    if (!b) {
        b = create_bitmap(PICTURE_W, PICTURE_H);
    }
    return b;
}

// The library's own 16-bit layout, 5-6-5, for the fast path.
static bool is_565(BITMAP* b) {
    return bitmap_color_depth(b) == 16 && is_memory_bitmap(b) && makecol16(255, 0, 0) == 0xF800 &&
           makecol16(0, 255, 0) == 0x07E0 && makecol16(0, 0, 255) == 0x001F;
}

void dim_picture(BITMAP* from, BITMAP* to) {
    const int w = std::min(from->w, to->w), h = std::min(from->h, to->h);
    if (is_565(from) && is_565(to)) {
        // A half less an eighth of every channel: never below zero, so no
        // channel borrows from the next.
        for (int y = 0; y < h; ++y) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(from->line[y]);
            uint16_t* out = reinterpret_cast<uint16_t*>(to->line[y]);
            for (int x = 0; x < w; ++x) {
                const uint16_t p = in[x];
                // The masks drop the bits that each shift pushes into the neighbouring channel.
                // White, 0xFFFF, gives 0x7BEF - 0x18E3 = 0x630C: red 31 becomes 15 - 3 = 12, green
                // 63 becomes 31 - 7 = 24.
                out[x] = static_cast<uint16_t>(((p >> 1) & 0x7BEF) - ((p >> 3) & 0x18E3));
            }
        }
        return;
    }
    // Other layouts go through 8-bit channels, each side by its own depth: 255 becomes 95.
    const int in_depth = bitmap_color_depth(from), out_depth = bitmap_color_depth(to);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int p = getpixel(from, x, y);
            putpixel(to, x, y,
                     makecol_depth(out_depth, getr_depth(in_depth, p) * 3 / 8,
                                   getg_depth(in_depth, p) * 3 / 8,
                                   getb_depth(in_depth, p) * 3 / 8));
        }
    }
}

// The field as a match starts on it, the score line left out: the grey
// fill, the background and both paddles where they stand at 0:0.
BITMAP* pitch_picture(const GameAssets& assets) {
    if (!pitch && made(pitch)) {
        MatchState start{};
        init_match(start);
        clear_to_color(pitch, makecol(150, 150, 150));
        masked_blit(assets.background, pitch, 0, 0, 0, 0, assets.background->w,
                    assets.background->h);
        masked_blit(assets.paddle1, pitch, 0, 0, start.p1.x, start.p1.y, assets.paddle1->w,
                    assets.paddle1->h);
        masked_blit(assets.paddle2, pitch, 0, 0, start.p2.x, start.p2.y, assets.paddle2->w,
                    assets.paddle2->h);
    }
    return pitch;
}

BITMAP* dimmed_pitch(const GameAssets& assets) {
    if (!pitch_dim && made(pitch_dim)) {
        dim_picture(pitch_picture(assets), pitch_dim);
    }
    return pitch_dim;
}

BITMAP* dimmed_field(const GameAssets& assets, const MatchState& field) {
    // The kept copy serves while the state is byte for byte the same, so a paused field is dimmed
    // once.
    if (made(field_dim) && (!field_made || std::memcmp(&field, &field_dimmed, sizeof field))) {
        dim_picture(assets.buffer, field_dim);
        field_dimmed = field;
        field_made = true;
    }
    return field_dim;
}

BITMAP* screen_layer() {
    return made(layer);
}

static int colour_or(BITMAP* picture, int x, int y, int r, int g, int b) {
    if (picture && x < picture->w && y < picture->h) {
        const int p = getpixel(picture, x, y);
        // A masked pixel is no colour of the picture, and getpixel gives -1 outside the bitmap;
        // both take the fallback.
        if (p != bitmap_mask_color(picture) && p >= 0) {
            return p;
        }
    }
    return makecol(r, g, b);
}

int line_colour(const GameAssets& assets) {
    return colour_or(assets.background, LINE_X, LINE_Y, 215, 225, 215);
}

int band_colour(const GameAssets& assets) {
    BITMAP* p = assets.paddle1;
    // Sampled 4 pixels below the middle: a paddle 20 by 100 is read at (10, 54).
    return colour_or(p, p ? p->w / 2 : 0, p ? p->h / 2 + 4 : 0, 200, 80, 36);
}

void free_look_pictures() {
    for (BITMAP** b : {&pitch, &pitch_dim, &field_dim, &layer}) {
        if (*b) {
            destroy_bitmap(*b);
            *b = nullptr;
        }
    }
    // Without this, an unchanged state would pass for already dimmed and the new field_dim would
    // be shown undrawn.
    field_made = false;
}
