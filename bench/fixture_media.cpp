// Writes the end-to-end tests' fixture media (plain colours, pure tones)
// into a folder, for the probes: fixture_media DIR
#include "game_process.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    mkdir(argv[1], 0755);
    write_fixture_media(argv[1]);
    return 0;
}
