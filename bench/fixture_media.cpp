// Writes the end-to-end tests' fixture media (plain colours, pure tones)
// into a folder, for the probes: fixture_media DIR [PADDLE_H]; with
// PADDLE_H, paddles that short (the computers miss often: a short match).
#include "game_process.h"

#include "media_writer.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        return 2;
    }
    mkdir(argv[1], 0755);
    write_fixture_media(argv[1]);
    if (argc == 3) {
        const int h = std::atoi(argv[2]);
        const std::string dir = argv[1];
        write_file(dir + "/sprites/padle.bmp", bmp_bytes(make_image(20, h, Rgb{248, 0, 0})));
        write_file(dir + "/sprites/padle2.bmp", bmp_bytes(make_image(20, h, Rgb{0, 0, 248})));
    }
    return 0;
}
