// Ends through the game's own fatal exit with the text it is given, after
// starting the library on X and, with "window", opening the game's window:
//   box_probe TEXT [window]
#include "message_box.h"
#include "quit.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    if (allegro_init() != 0) {
        // No display: as the game does, nothing more of the library is
        // called; the box module still has the text to give.
        show_message(argv[1]);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "window") == 0) {
        set_color_depth(16);
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
    }
    quit_with_message(argv[1]);
}
END_OF_MAIN()
