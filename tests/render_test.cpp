#include "masked_copy.h"
#include "render.h"
#include "show.h"
#include "support.h"

#include <algorithm>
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

// An arcade rally in flight: the ball at (300, 240) flying right and down
// at `speed`, nobody holding it.
static MatchState arcade_flight(int speed) {
    MatchState s = new_match_state();
    s.rules = Rules::arcade;
    s.p1_serving = false;
    s.ball = Ball{300, 240, speed, 2};
    s.rally = 12;
    return s;
}

// A copy of the 640x480 picture composed for a state.
static BITMAP* composed(const MatchState& s, const GameAssets& assets) {
    compose_frame(s, assets);
    BITMAP* copy = create_bitmap(640, 480);
    blit(assets.buffer, copy, 0, 0, 0, 0, 640, 480);
    return copy;
}

static int pixels_differing(BITMAP* a, BITMAP* b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            n += getpixel(a, x, y) != getpixel(b, x, y);
        }
    }
    return n;
}

// The arcade match's show, drawn from the state alone: a trail behind a
// ball of 8 or more (where the ball was the last three ticks, fainter each,
// the pitch showing through); the rally's count between the credit and
// player 2's score; a point's flash along the edge behind the side that
// missed, in the scorer's paddle's colour. By the classic rules, or with
// the show off, the frame is the one it always was, pixel for pixel.
TEST(Render, TheArcadeShowIsDrawnFromTheStateAndOnlyByItsRules) {
    Fixture f;
    for (int speed = 5; speed <= 12; ++speed) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        const MatchState arcade = arcade_flight(speed);
        MatchState classic = arcade;
        classic.rules = Rules::classic;
        BITMAP* shown = composed(arcade, f.assets);
        BITMAP* plain = composed(classic, f.assets);
        // The nearest of the trail's places, clear of the ball itself.
        const int tx = 300 - speed, ty = 240 - 2;
        const int trail = pixels_differing(shown, plain, tx, ty, std::min(speed, 15), 15);
        if (speed >= 8) {
            EXPECT_GT(trail, 0);
            const int p = getpixel(shown, tx + 2, ty + 7);
            EXPECT_GT(getg(p), 100) << "the ball's white over the pitch's green";
            EXPECT_LT(getr(p), 250) << "and fainter than the ball";
        } else {
            EXPECT_EQ(trail, 0) << "no trail below 8";
        }
        // Nothing else: all of it lies behind the ball, back three ticks.
        EXPECT_EQ(pixels_differing(shown, plain, 0, 0, 640, 480),
                  pixels_differing(shown, plain, 300 - 3 * speed, 240 - 6, 3 * speed + 15, 21));
        set_match_show(false);
        BITMAP* off = composed(arcade, f.assets);
        EXPECT_EQ(pixels_differing(off, plain, 0, 0, 640, 480), 0) << "the show off";
        set_match_show(true);
        destroy_bitmap(shown);
        destroy_bitmap(plain);
        destroy_bitmap(off);
    }
    // The count and the flash.
    MatchState s = arcade_flight(5);
    BITMAP* bare = composed(s, f.assets);
    s.show.rally = 7;
    BITMAP* counted = composed(s, f.assets);
    EXPECT_GT(black_pixels(counted, 400, 20, 140, 8), 20) << "the count, in the band";
    EXPECT_EQ(pixels_differing(counted, bare, 0, 0, 640, 480),
              pixels_differing(counted, bare, 400, 20, 140, 8))
        << "nowhere else";
    s.show.rally = 0;
    for (int missed : {1, 2}) {
        s.show.flash = 12;
        s.show.missed = static_cast<uint8_t>(missed);
        BITMAP* flashed = composed(s, f.assets);
        const int x = missed == 1 ? 0 : 634;
        const int scorer_colour = missed == 1 ? makecol(0, 0, 200) : makecol(200, 0, 0);
        EXPECT_EQ(getpixel(flashed, x, 5), scorer_colour) << "missed " << missed;
        EXPECT_EQ(getpixel(flashed, x + 5, 470), scorer_colour);
        EXPECT_EQ(pixels_differing(flashed, bare, 0, 0, 640, 480),
                  pixels_differing(flashed, bare, x, 0, 6, 480));
        MatchState classic = s;
        classic.rules = Rules::classic;
        BITMAP* plain = composed(classic, f.assets);
        EXPECT_EQ(pixels_differing(plain, bare, 0, 0, 640, 480), 0) << "no flash by the classic";
        destroy_bitmap(flashed);
        destroy_bitmap(plain);
    }
    destroy_bitmap(bare);
    destroy_bitmap(counted);
}

// Enlarged, only the areas that changed are sent: from each frame of an
// arcade rally to the next (the ball speeding up, its trail, the count
// coming, growing and lingering, a point and its flash ending), every pixel
// that differs lies in one of them, so that nothing of the show is left
// behind on the screen.
// A rally that speeds up past the trail's speed, a point with its flash,
// and the rally's count lingering while the server wanders: every change
// the arcade show makes, tick by tick.
static std::vector<MatchState> a_rally_and_a_point() {
    std::vector<MatchState> states;
    MatchState s = arcade_flight(5);
    for (int t = 0; t < 40; ++t) {
        s.ball.x += s.ball.dx;
        s.ball.y += s.ball.dy;
        if (t % 5 == 4) {
            s.ball.dx = -(std::abs(s.ball.dx) + 1) * (s.ball.dx > 0 ? 1 : -1);
            s.ball.dx = std::clamp(s.ball.dx, -12, 12);
            s.show.rally = static_cast<uint8_t>(s.show.rally < 4 ? 4 : s.show.rally + 1);
        }
        states.push_back(s);
    }
    s.p2.score += 1; // the point
    s.ball = Ball{595, 230, 0, 0};
    s.p2_serving = true;
    s.show.flash = 30;
    s.show.missed = 2;
    s.show.linger = 100;
    states.push_back(s);
    for (int t = 0; t < 120; ++t) {
        s.show.flash = static_cast<uint8_t>(s.show.flash > 0 ? s.show.flash - 1 : 0);
        if (s.show.linger > 0 && --s.show.linger == 0) {
            s.show.rally = 0;
        }
        s.p2.y += t % 2; // the server wanders
        states.push_back(s);
    }
    return states;
}

TEST(Render, TheAreasSentCoverEveryPixelTheShowChanged) {
    Fixture f;
    const std::vector<MatchState> states = a_rally_and_a_point();
    int checked = 0;
    for (size_t i = 1; i < states.size(); ++i) {
        BITMAP* was = composed(states[i - 1], f.assets);
        BITMAP* now = composed(states[i], f.assets);
        FrameArea areas[FRAME_CHANGES_MAX];
        const int n = frame_changes(states[i], states[i - 1], f.assets, areas);
        ASSERT_LE(n, FRAME_CHANGES_MAX);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (getpixel(was, x, y) == getpixel(now, x, y)) {
                    continue;
                }
                bool covered = false;
                for (int a = 0; a < n && !covered; ++a) {
                    covered = x >= areas[a].x && x < areas[a].x + areas[a].w && y >= areas[a].y &&
                              y < areas[a].y + areas[a].h;
                }
                ASSERT_TRUE(covered) << "frame " << i << ": (" << x << ", " << y << ")";
                ++checked;
            }
        }
        destroy_bitmap(was);
        destroy_bitmap(now);
    }
    EXPECT_GT(checked, 1000);
}

// Every start but the bare game's sends the window only what changed, at
// the plain size too: a frame equal to the last sends nothing, a moved ball
// its two places; the bare game copies every frame whole.
TEST(Render, AtThePlainSizeOnlyWhatChangedIsSentButTheBareGameSendsAll) {
    Fixture f;
    MemoryScreen ms;
    const int marker = makecol(1, 2, 3);
    for (bool whole : {false, true}) {
        send_whole_frames(whole);
        MatchState s = new_match_state();
        draw_frame(s, f.assets);
        rectfill(screen, 300, 300, 309, 309, marker); // far from anything that moves
        putpixel(screen, s.ball.x + 2, s.ball.y + 2, marker);
        draw_frame(s, f.assets);
        EXPECT_EQ(getpixel(screen, 305, 305) == marker, !whole)
            << (whole ? "the bare game's frame is copied whole"
                      : "a frame equal to the last sends nothing");
        s.ball.x += 5;
        draw_frame(s, f.assets);
        EXPECT_NE(getpixel(screen, s.ball.x - 3, s.ball.y + 2), marker)
            << "where the ball was is sent again";
        EXPECT_EQ(getpixel(screen, 305, 305) == marker, !whole) << "what did not change is not";
    }
    send_whole_frames(true);
}

// Composed only where it changed, each frame on the screen is the whole
// frame of its state, pixel for pixel, through a rally, a point and the
// show (the whole frames come from a back buffer of their own).
TEST(Render, ComposedOnlyWhereItChangedEachFrameIsTheWholeFrame) {
    Fixture f, whole;
    MemoryScreen ms;
    send_whole_frames(false);
    const std::vector<MatchState> states = a_rally_and_a_point();
    for (size_t i = 0; i < states.size(); ++i) {
        draw_frame(states[i], f.assets);
        BITMAP* expected = composed(states[i], whole.assets);
        ASSERT_EQ(pixels_differing(screen, expected, 0, 0, 640, 480), 0) << "frame " << i;
        destroy_bitmap(expected);
    }
    send_whole_frames(true);
}
