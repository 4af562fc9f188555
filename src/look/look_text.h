#pragma once

// Text in the game's look: the library's 8x8 font enlarged by whole pixels
// (1x for lines, 2x for items, 3x for titles, 4x for what must be read
// aloud), with a dark outline so that it reads over the pitch, over a
// match or over a band of any colour.
#include <allegro.h>
#include <string>

// How wide the text is when drawn `times` its size, in picture pixels.
int look_text_width(const std::string& text, int times);

// Centred on cx, its top at y; the outline lies one pixel (two at 3x and
// more) around every stroke.
void draw_look_text(BITMAP* target, const std::string& text, int cx, int y, int times, int colour);

// From x rather than centred.
void draw_look_text_left(BITMAP* target, const std::string& text, int x, int y, int times,
                         int colour);
