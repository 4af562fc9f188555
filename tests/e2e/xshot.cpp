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
    for (int tries = 0; tries < 1000; ++tries) {
        for (const XClient::Found& f : x.windows_named(argv[1])) {
            if (f.w == 640 && f.h == 480) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return write_file(argv[2], png_bytes(x.capture(f.id))) ? 0 : 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "xshot: no 640x480 window titled %s\n", argv[1]);
    return 1;
}
