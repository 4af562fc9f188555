// Writes a PNG of the game's 640x480 window: xshot TITLE OUT.png
#include "xclient.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xshot TITLE OUT.png\n");
        return 2;
    }
    XClient x;
    if (const Window w = x.wait_for_game_window(argv[1], 10000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return write_file(argv[2], png_bytes(x.capture(w))) ? 0 : 1;
    }
    std::fprintf(stderr, "xshot: no 640x480 window titled %s\n", argv[1]);
    return 1;
}
