// The one geometric question of the game: does the ball touch a paddle?
#include "kolizja.h"

static bool corner_inside(int ax, int ay, int aw, int ah, int cx, int cy) {
    // The far edges sit one pixel beyond the last pixel of the image, like the
    // corners of B: a ball flush against a paddle's right edge touches it, one
    // flush against its left edge does not.
    return ax < cx && cx <= ax + aw && ay <= cy && cy <= ay + ah;
}

bool kolizja(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    return corner_inside(ax, ay, aw, ah, bx, by) || corner_inside(ax, ay, aw, ah, bx, by + bh) ||
           corner_inside(ax, ay, aw, ah, bx + bw, by) ||
           corner_inside(ax, ay, aw, ah, bx + bw, by + bh);
}
