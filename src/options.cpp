// The command line, read with the C library's getopt_long.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

// Turns the command line into an Options, or into an exit code for the caller. parse_options
// returns -1 when the game should go on, 0 after help or version, and 2 through bad when something
// was wrong. Options are written as they are read, so after an error those before it have already
// been applied.
static const int EXIT_USAGE = 2;

static const char* const USAGE =
    "Usage: paddleball [OPTION]...\n"
    "A paddle-and-ball game for two players at one keyboard; the computer can\n"
    "play either side, or both for a demo.\n"
    "\n"
    "  -c, --computer=SIDE  the computer plays SIDE: right (player 2, you play\n"
    "                       W, S and F), left (player 1, you play Up, Down and\n"
    "                       Space) or both (a match that plays itself)\n"
    "  -l, --level=LEVEL    how well the computer plays: easy, normal (the\n"
    "                       default) or hard\n"
    "  -s, --seed=N         the computer's random seed: the same N, the same play\n"
    "  -z, --scale=N        a window N times as large (1 to 8), the picture\n"
    "                       enlarged by whole pixels; auto: the largest that fits\n"
    "  -f, --fullscreen     fill the screen, the picture enlarged and centred\n"
    "  -h, --help           show this and exit\n"
    "  -V, --version        show the name and version and exit\n"
    "\n"
    "Without options two people play, as always. Escape leaves the game.\n";

// Prints the complaint and the whole usage to stderr and hands back the exit code, so that a
// caller can report and return in one statement.
static int bad(const char* what, const char* value) {
    std::fprintf(stderr, "paddleball: %s%s%s\n%s", what, value ? ": " : "", value ? value : "",
                 USAGE);
    return EXIT_USAGE;
}

int parse_options(int argc, char** argv, Options& options) {
    // Each long name maps to its short letter, so the switch below handles both forms in one
    // place.
    static const option LONG_OPTIONS[] = {
        {"computer", required_argument, nullptr, 'c'}, {"level", required_argument, nullptr, 'l'},
        {"seed", required_argument, nullptr, 's'},     {"scale", required_argument, nullptr, 'z'},
        {"fullscreen", no_argument, nullptr, 'f'},     {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0}};
    opterr = 0; // the game says what was wrong in its own words
    // getopt keeps its position in this global; setting it back makes parsing start from the first
    // argument even if something was parsed before.
    optind = 1;
    int c;
    // The leading colon makes getopt return ':' for a missing value, which otherwise would look
    // the same as an unknown option.
    while ((c = getopt_long(argc, argv, ":c:l:s:z:fhV", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 'c':
            if (std::strcmp(optarg, "right") == 0) {
                // Only ever switched on, so --computer=left followed by --computer=right adds up
                // to both.
                options.computer_right = true;
            } else if (std::strcmp(optarg, "left") == 0) {
                options.computer_left = true;
            } else if (std::strcmp(optarg, "both") == 0) {
                options.computer_left = options.computer_right = true;
            } else {
                return bad("--computer takes right, left or both, not", optarg);
            }
            break;
        case 'l':
            if (std::strcmp(optarg, "easy") == 0) {
                options.level = Level::easy;
            } else if (std::strcmp(optarg, "normal") == 0) {
                options.level = Level::normal;
            } else if (std::strcmp(optarg, "hard") == 0) {
                options.level = Level::hard;
            } else {
                return bad("--level takes easy, normal or hard, not", optarg);
            }
            break;
        case 's': {
            char* end = nullptr;
            // strtoull reports overflow only through errno and leaves it alone on success, so an
            // older error must be cleared first.
            errno = 0;
            const unsigned long long n = std::strtoull(optarg, &end, 10);
            // An end equal to the start means no digits, and a character left over means something
            // like "12x". The minus is refused by hand because strtoull accepts "-1" and wraps it
            // to the largest value.
            if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-') {
                return bad("--seed takes a whole number, not", optarg);
            }
            options.seeded = true;
            options.seed = n;
            break;
        }
        case 'z': {
            if (std::strcmp(optarg, "auto") == 0) {
                // The number in options.scale stays as it was; a later numeric --scale turns auto
                // off again, so the last one given decides.
                options.scale_auto = true;
                break;
            }
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // No errno is needed here: on overflow strtol returns the largest or smallest long,
            // which the range check refuses.
            if (end == optarg || *end != '\0' || n < 1 || n > MAX_SCALE) {
                return bad("--scale takes a whole number from 1 to 8 or auto, not", optarg);
            }
            options.scale = static_cast<int>(n);
            options.scale_auto = false;
            break;
        }
        case 'f':
            options.fullscreen = true;
            break;
        case 'h':
            std::fputs(USAGE, stdout);
            // Returns at once, so arguments after --help are not examined, not even wrong ones.
            return 0;
        case 'V':
            std::printf("paddleball %s\n", PADDLEBALL_VERSION);
            return 0;
        case ':':
            // A value can be missing only at the end of the line, so the argument just consumed is
            // the option itself.
            return bad("this option needs a value", argv[optind - 1]);
        default:
            return bad("unknown option", argv[optind - 1]);
        }
    }
    // What remains after the options is an argument that belongs to none of them, and the game
    // takes no such arguments.
    if (optind < argc) {
        return bad("unexpected argument", argv[optind]);
    }
    return -1;
}
