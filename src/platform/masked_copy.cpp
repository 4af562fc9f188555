// A faster masked copy for the back buffer, reached through the library's
// own drawing table: masked_blit clips the rectangle and then calls the
// destination's table entry, so the copy below gets a rectangle that lies
// inside both bitmaps.
#include "masked_copy.h"

#include <cstdint>

// Rows are copied in fixed blocks so that the compiler vectorises them at
// -O2 too, where it does not vectorise a loop of unknown length.
static const int PIXELS_PER_BLOCK = 16;

static GFX_VTABLE fast_table;
static void (*library_masked_blit)(BITMAP*, BITMAP*, int, int, int, int, int, int) = nullptr;

// A source pixel of the mask colour leaves the pixel below as it is.
static uint16_t masked_pixel(uint16_t from, uint16_t below, uint16_t mask) {
    return from == mask ? below : from;
}

static void copy_masked_row(const uint16_t* __restrict from, uint16_t* __restrict to, int w,
                            uint16_t mask) {
    int x = 0;
    for (; x + PIXELS_PER_BLOCK <= w; x += PIXELS_PER_BLOCK) {
        for (int i = 0; i < PIXELS_PER_BLOCK; ++i) {
            to[x + i] = masked_pixel(from[x + i], to[x + i], mask);
        }
    }
    for (; x < w; ++x) {
        to[x] = masked_pixel(from[x], to[x], mask);
    }
}

static void masked_copy_16(BITMAP* source, BITMAP* target, int source_x, int source_y, int target_x,
                           int target_y, int w, int h) {
    // The back buffer is never a source, so the two never overlap; any other
    // source (a video bitmap, another depth) goes the library's way.
    if (!is_memory_bitmap(source) || bitmap_color_depth(source) != 16 || source == target) {
        library_masked_blit(source, target, source_x, source_y, target_x, target_y, w, h);
        return;
    }
    const uint16_t mask = static_cast<uint16_t>(bitmap_mask_color(source));
    for (int y = 0; y < h; ++y) {
        const uint16_t* from = reinterpret_cast<const uint16_t*>(source->line[source_y + y]);
        uint16_t* to = reinterpret_cast<uint16_t*>(target->line[target_y + y]);
        copy_masked_row(from + source_x, to + target_x, w, mask);
    }
}

void speed_up_masked_copies_into(BITMAP* target) {
    if (!target || !is_memory_bitmap(target) || bitmap_color_depth(target) != 16) {
        return;
    }
    if (!library_masked_blit) {
        fast_table = *target->vtable;
        library_masked_blit = fast_table.masked_blit;
        fast_table.masked_blit = masked_copy_16;
    }
    target->vtable = &fast_table;
}
