/*
 * Checks kolizja, which tells whether two rectangles touch, against one table of cases. The
 * expected results follow a corner rule: B touches A only when a corner of B lies in A, with A's
 * left edge left out and its other edges counted. Swapping the rectangles can therefore change the
 * answer.
 */
#include "kolizja.h"

#include <gtest/gtest.h>

struct Rect {
    int x, y, w, h;
};

struct CollisionCase {
    const char* name;
    Rect a, b;
    bool touch;
};

// Covers x 10 to 30 and y 200 to 280. A 15-wide ball at x -5 ends at 10, on the excluded edge; at
// -4 it reaches 11 and touches.
static const Rect PADDLE{10, 200, 20, 80};

static const CollisionCase CASES[] = {
    {"ball flush on the right edge touches", PADDLE, {30, 190, 15, 15}, true},
    {"ball flush on the excluded left edge does not", PADDLE, {-5, 250, 15, 15}, false},
    {"one pixel past the left edge touches", PADDLE, {-4, 250, 15, 15}, true},
    {"one pixel past the right edge does not", PADDLE, {31, 250, 15, 15}, false},
    {"top corners on the bottom edge touch", PADDLE, {15, 280, 15, 15}, true},
    {"just below the bottom edge does not", PADDLE, {15, 281, 15, 15}, false},
    {"bottom corners on the top edge touch", PADDLE, {15, 185, 15, 15}, true},
    {"just above the top edge does not", PADDLE, {15, 184, 15, 15}, false},
    {"ball wholly inside touches", PADDLE, {12, 220, 5, 5}, true},
    {"taller B crossing A with no corner inside", PADDLE, {12, 150, 10, 300}, false},
    {"swapped: ball as A, paddle as B", {30, 190, 15, 15}, PADDLE, false},
    {"swapped crossing case", {12, 150, 10, 300}, PADDLE, false},
    {"far apart", PADDLE, {300, 300, 15, 15}, false},
};

TEST(Kolizja, CornerRulesAndAsymmetry) {
    for (const CollisionCase& c : CASES) {
        EXPECT_EQ(kolizja(c.a.x, c.a.y, c.a.w, c.a.h, c.b.x, c.b.y, c.b.w, c.b.h), c.touch)
            << c.name;
    }
}
