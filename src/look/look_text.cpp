// Outlined text: the glyphs drawn once into a strip in the outline's colour
// and laid down around the place, then once in the text's colour on top.
#include "look_text.h"

#include <algorithm>

static const int STRIP_W = 640;
static const int TRANSPARENT = -1;

// Made once: nothing is made while a screen is drawn.
static BITMAP* strip() {
    static BITMAP* s = create_bitmap(STRIP_W, 8);
    return s;
}

int look_text_width(const std::string& text, int times) {
    return std::min(STRIP_W, text_length(font, text.c_str())) * times;
}

static void lay_strip(BITMAP* target, int w, int x, int y, int times) {
    masked_stretch_blit(strip(), target, 0, 0, w, 8, x, y, w * times, 8 * times);
}

void draw_look_text_left(BITMAP* target, const std::string& text, int x, int y, int times,
                         int colour) {
    BITMAP* s = strip();
    if (!s || text.empty()) {
        return;
    }
    const int w = std::min(STRIP_W, text_length(font, text.c_str()));
    const int outline = times >= 3 ? 2 : 1;
    clear_to_color(s, bitmap_mask_color(s));
    textout_ex(s, font, text.c_str(), 0, 0, makecol(10, 10, 10), TRANSPARENT);
    for (int dy = -outline; dy <= outline; dy += outline) {
        for (int dx = -outline; dx <= outline; dx += outline) {
            if (dx != 0 || dy != 0) {
                lay_strip(target, w, x + dx, y + dy, times);
            }
        }
    }
    clear_to_color(s, bitmap_mask_color(s));
    textout_ex(s, font, text.c_str(), 0, 0, colour, TRANSPARENT);
    lay_strip(target, w, x, y, times);
}

void draw_look_text(BITMAP* target, const std::string& text, int cx, int y, int times, int colour) {
    draw_look_text_left(target, text, cx - look_text_width(text, times) / 2, y, times, colour);
}
