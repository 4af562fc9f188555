/*
 * Checks what draw_frame leaves on the screen by reading single pixels back and comparing them
 * with known colours. Most tests follow one path: a Fixture supplies the bitmaps, a MemoryScreen
 * stands behind `screen`, the test alters bitmaps or match state, draws one frame, then probes
 * just inside and just outside an expected edge. Changes to the bitmaps have to come before
 * draw_frame, since its result is what gets probed. The masked copy test draws no frame and
 * compares two bitmaps of its own instead.
 */
#include "masked_copy.h"
#include "render.h"
#include "support.h"

#include <cstring>
#include <gtest/gtest.h>

// The ball's x of 30 is the first column right of player 1's 20-pixel paddle (10 to 29), so no
// sprites overlap and each can be probed alone. Fields not set here are zero through `s{}`.
static MatchState new_match_state() {
    MatchState s{};
    s.p1 = Paddle{10, 200, 4, 0};
    s.p2 = Paddle{610, 200, 4, 0};
    s.ball = Ball{30, 230, 0, 0};
    s.p1_serving = true;
    return s;
}

// The right and bottom edges are exclusive. getpixel gives -1 outside a bitmap, so a rectangle
// that sticks out adds nothing to the count.
static int black_pixels(BITMAP* b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            n += getpixel(b, x, y) == 0;
        }
    }
    return n;
}

TEST(Render, SpritesBackgroundAndGreyThroughPink) {
    Fixture f;
    MemoryScreen ms;
    // Pink on the background shows the grey fill; pink on a paddle shows
    // what lies below it.
    rectfill(f.assets.background, 100, 100, 199, 149, makecol(255, 0, 255));
    putpixel(f.assets.paddle1, 0, 0, makecol(255, 0, 255));
    const MatchState s = new_match_state();
    draw_frame(s, f.assets);

    const int grey = makecol(150, 150, 150);
    EXPECT_EQ(grey, getpixel(screen, 150, 120));
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 99, 120));
    EXPECT_EQ(makecol(200, 0, 0), getpixel(screen, 10 + 19, 200 + 79)) << "player 1 paddle";
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 10, 200)) << "masked corner of the paddle";
    // Column 30 is also the ball's first, but the ball starts at row 230, so row 200 still shows
    // the background.
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 30, 200)) << "right of player 1's paddle";
    EXPECT_EQ(makecol(0, 0, 200), getpixel(screen, 610, 200)) << "player 2 paddle";
    EXPECT_EQ(makecol(0, 0, 200), getpixel(screen, 629, 279));
    EXPECT_EQ(makecol(255, 255, 255), getpixel(screen, 30, 230)) << "ball";
    // The ball is 15x15: from 30,230 its last pixel is 44,244, and the next one diagonally is
    // background again.
    EXPECT_EQ(makecol(255, 255, 255), getpixel(screen, 44, 244));
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 45, 245));
}

TEST(Render, BackgroundSmallerThanTheFieldLeavesGrey) {
    Fixture f;
    MemoryScreen ms;
    // Destroyed before the pointer is overwritten, or the old bitmap would leak.
    destroy_bitmap(f.assets.background);
    f.assets.background = create_bitmap(320, 240);
    clear_to_color(f.assets.background, makecol(0, 100, 0));
    draw_frame(new_match_state(), f.assets);
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 319, 239));
    EXPECT_EQ(makecol(150, 150, 150), getpixel(screen, 320, 239));
    EXPECT_EQ(makecol(150, 150, 150), getpixel(screen, 639, 479));
}

TEST(Render, BallAboveTheTopIsClipped) {
    Fixture f;
    MemoryScreen ms;
    // Row r of the ball image in its own colour, so the clipped rows show.
    for (int r = 0; r < 15; ++r) {
        // hline includes both ends, so 0 to 14 fills all 15 columns. Steps of 8 in green stay
        // distinct at 16 bits per pixel, and with no blue no row can be the masking pink.
        hline(f.assets.ball, 0, r, 14, makecol(255, 8 * r, 0));
    }
    MatchState s = new_match_state();
    // At y -5 the ball's rows 0 to 4 are lost: row 5 lands on screen row 0, row 14 on row 9, and
    // row 10 is background.
    s.ball = Ball{300, -5, 5, -5};
    draw_frame(s, f.assets);
    EXPECT_EQ(makecol(255, 8 * 5, 0), getpixel(screen, 300, 0));
    EXPECT_EQ(makecol(255, 8 * 14, 0), getpixel(screen, 300, 9));
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 300, 10));
}

TEST(Render, ScoresAndCreditInBlackAtTheirPlaces) {
    Fixture f;
    MemoryScreen ms;
    MatchState s = new_match_state();
    s.p1.score = 7;
    s.p2.score = 3;
    draw_frame(s, f.assets);
    // The built-in font is 8x8: each text lies in one 8-pixel row at y 20.
    const int p1 = black_pixels(screen, 20, 20, 8 * 8, 8);
    const int p2 = black_pixels(screen, 550, 20, 8 * 8, 8);
    const int credit = black_pixels(screen, 300, 20, 8 * 8, 8);
    EXPECT_GT(p1, 0);
    EXPECT_GT(p2, 0);
    EXPECT_GT(credit, 0);
    // The three boxes don't overlap, so their sum equals the count for the whole screen only if no
    // black lies outside them.
    EXPECT_EQ(p1 + p2 + credit, black_pixels(screen, 0, 0, 640, 480)) << "no black elsewhere";

    // Each text equals the same text written alone on the background colour.
    BITMAP* expected = create_bitmap(640, 480);
    clear_to_color(expected, makecol(0, 100, 0));
    // Background -1 leaves the pixels between the strokes untouched, so the green shows through.
    textprintf_ex(expected, font, 20, 20, 0, -1, "Score: %d", 7);
    textprintf_ex(expected, font, 550, 20, 0, -1, "Score: %d", 3);
    textprintf_ex(expected, font, 300, 20, 0, -1, "by Zelvo");
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(getpixel(expected, x, y), getpixel(screen, x, y)) << x << "," << y;
        }
    }
    destroy_bitmap(expected);
}

TEST(Render, OnlyTheTopLeftOfTheBufferReachesTheScreen) {
    Fixture f;
    MemoryScreen ms;
    MatchState s = new_match_state();
    s.p1.y = 403; // past its limit: its last rows lie below row 479
    // Outside the 640x480 screen yet inside the larger buffer, so the ball must be found in the
    // buffer only.
    s.ball = Ball{700, 500, 5, 5};
    draw_frame(s, f.assets);
    EXPECT_EQ(makecol(200, 0, 0), getpixel(screen, 10, 479));
    EXPECT_EQ(makecol(200, 0, 0), getpixel(f.assets.buffer, 10, 482));
    EXPECT_EQ(makecol(255, 255, 255), getpixel(f.assets.buffer, 700, 500));
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 639, 479));
    for (int y = 0; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 7) {
            ASSERT_EQ(getpixel(f.assets.buffer, x, y), getpixel(screen, x, y));
        }
    }
}

// The back buffer's masked copy must leave every pixel as the library's own
// would: speckled images with pink runs of every length, at places that
// clip on each side, whole and in part.
TEST(Render, FastMaskedCopyMatchesTheLibrarysPixelForPixel) {
    start_library_without_display();
    const int pink = makecol(255, 0, 255);
    BITMAP* image = create_bitmap(53, 37);
    // A fixed seed gives the same image every run; the unsigned multiplication wraps by
    // definition.
    unsigned seed = 12345;
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // About a third of the pixels are speckled pink, and the second condition adds a solid
            // run that grows with the row: none in row 1, columns 21 to 29 in row 10, 21 to 52 in
            // row 36.
            const bool masked = (seed >> 16) % 3 == 0 || (x > 20 && x < 20 + y);
            putpixel(image, x, y, masked ? pink : int((seed >> 8) & 0xffff));
        }
    }
    BITMAP* ours = create_bitmap(800, 600);
    BITMAP* library = create_bitmap(800, 600);
    speed_up_masked_copies_into(ours);
    // Without this, a fast copy that was never installed would pass, as the library would be
    // compared with itself.
    ASSERT_NE(ours->vtable, library->vtable);

    struct Case {
        const char* name;
        int source_x, source_y, x, y, w, h;
    } cases[] = {
        {"whole, inside", 0, 0, 100, 100, 53, 37},
        {"clipped left and top", 0, 0, -17, -5, 53, 37},
        {"clipped right and bottom", 0, 0, 780, 590, 53, 37},
        {"part of the image", 3, 4, 200, 300, 17, 9},
        {"one pixel", 52, 36, 0, 0, 1, 1},
        {"wider than a block, not a multiple", 1, 0, 400, 50, 35, 2},
        {"wholly outside", 0, 0, 800, 0, 53, 37},
    };
    for (const Case& c : cases) {
        // Both start from the same grey, so a stray write outside the copied area shows up as a
        // difference too.
        clear_to_color(ours, makecol(150, 150, 150));
        clear_to_color(library, makecol(150, 150, 150));
        masked_blit(image, ours, c.source_x, c.source_y, c.x, c.y, c.w, c.h);
        masked_blit(image, library, c.source_x, c.source_y, c.x, c.y, c.w, c.h);
        for (int y = 0; y < 600; ++y) {
            // Two bytes per pixel, and the full row rather than just the copied part.
            ASSERT_EQ(0, std::memcmp(ours->line[y], library->line[y], 800 * 2))
                << c.name << ", row " << y;
        }
    }
    destroy_bitmap(library);
    destroy_bitmap(ours);
    destroy_bitmap(image);
}

TEST(Render, LaterSpritesDrawOverEarlierOnes) {
    // Background, then player 2, then player 1, then the ball: where all
    // three overlap, the ball shows, and player 1 over player 2.
    Fixture f;
    MemoryScreen ms;
    MatchState s = new_match_state();
    // Player 1 covers columns 300 to 319, player 2 305 to 324 and the ball 310 to 324. Row 260
    // lies below the ball, which ends at row 224, so there only the order of the paddles decides:
    // 306 is shared, 322 is player 2 alone.
    s.p1 = Paddle{300, 200, 4, 0};
    s.p2 = Paddle{305, 200, 4, 0};
    s.ball = Ball{310, 210, 0, 0};
    draw_frame(s, f.assets);
    EXPECT_EQ(makecol(255, 255, 255), getpixel(screen, 311, 211)) << "the ball over both paddles";
    EXPECT_EQ(makecol(200, 0, 0), getpixel(screen, 306, 260)) << "player 1 over player 2";
    EXPECT_EQ(makecol(0, 0, 200), getpixel(screen, 322, 260)) << "player 2 beyond player 1";
    EXPECT_EQ(makecol(0, 100, 0), getpixel(screen, 299, 260)) << "the background below them";
}
