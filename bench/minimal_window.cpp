// The baseline for start-up time and memory: the same library opening the
// same 640x480 window and showing one frame, then waiting for Escape.
#include <allegro.h>

int main() {
    if (allegro_init() != 0) {
        return 1;
    }
    install_keyboard();
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        return 1;
    }
    install_timer();
    BITMAP* buffer = create_bitmap(640, 480);
    clear_to_color(buffer, makecol(150, 150, 150));
    blit(buffer, screen, 0, 0, 0, 0, 640, 480);
    while (!key[KEY_ESC]) {
        rest(10);
    }
    destroy_bitmap(buffer);
    return 0;
}
END_OF_MAIN()
