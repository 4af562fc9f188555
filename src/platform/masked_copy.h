#pragma once

#include <allegro.h>

// The library's masked_blit at 16 bits tests and copies one pixel at a time
// (measured: 175 us for the 640x480 background, fourteen times a plain blit),
// and the background is masked-copied every frame. This gives the back
// buffer a masked copy that the compiler turns into vector code; masked_blit
// still does the clipping and then calls it, so every frame is drawn exactly
// as before. Does nothing to a bitmap that is not a 16-bit memory bitmap.
void speed_up_masked_copies_into(BITMAP* target);
