// The command line, read with the C library's getopt_long.
#include "options.h"

#include "arcade.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

static const int EXIT_USAGE = 2;

static const char* const USAGE =
    "Usage: paddleball [OPTION]...\n"
    "A paddle-and-ball game for two players at one keyboard; the computer can\n"
    "play either side, or both for a demo.\n"
    "\n"
    "  -c, --computer=SIDE  the computer plays SIDE: right (player 2, you play\n"
    "                       W, S and F), left (player 1, you play Up, Down and\n"
    "                       Space) or both (a match that plays itself)\n"
    "  -l, --level=LEVEL    how well the computer plays: easy (even for someone\n"
    "                       who has never played), normal (the default, even\n"
    "                       for a beginner), hard (even for a steady, practised\n"
    "                       player), master (even for an expert), or auto (as\n"
    "                       well as you, from a child's match to an expert's:\n"
    "                       it adjusts between points and remembers you from\n"
    "                       match to match, in ~/.local/state/paddleball/);\n"
    "                       auto=new: auto for a new player, starting afresh\n"
    "  -r, --rules=RULES    classic (the default: the ball always flies at 45\n"
    "                       degrees and 5 pixels a tick) or arcade (where the ball\n"
    "                       meets the paddle aims it, and a rally speeds it up);\n"
    "                       both players of a network game choose the same\n"
    "  -s, --seed=N         the computer's random seed: the same N, the same play\n"
    "  -z, --scale=N        a window N times as large (1 to 8), the picture\n"
    "                       enlarged by whole pixels; auto: the largest that fits\n"
    "  -f, --fullscreen     fill the screen, the picture enlarged and centred\n"
    "      --save-power     draw once after each tick of the game (100 a second) and\n"
    "                       sleep in between, instead of drawing as often as the\n"
    "                       machine can: the same picture, far less work (for\n"
    "                       laptops on battery)\n"
    "      --record[=FILE]  write the match to FILE as it is played (without\n"
    "                       FILE: to the game's data folder, ~/.local/share/\n"
    "                       paddleball/replays/, named for the date and time)\n"
    "      --replay=FILE    play the recorded match in FILE again; Escape leaves\n"
    "      --speed=N        with --replay: N times as fast (2, 4 or 8)\n"
    "      --check          with --replay: no window; check the recording and\n"
    "                       print the winner and the score\n"
    "      --host           a network game: wait for the other player (who joins\n"
    "                       with --join) and play player 1, the left paddle\n"
    "      --join=HOST      a network game: join the game HOST (a game's name on\n"
    "                       the home network, a machine's name or an IPv4 address)\n"
    "                       waits in, and play player 2, the right paddle\n"
    "      --watch=HOST     watch the network match HOST hosts (a game's name at\n"
    "                       home, a machine's name or an IPv4 address; --port N as\n"
    "                       with --join), a few seconds behind the players\n"
    "      --watch-code=CODE  watch the online match whose host shows CODE for\n"
    "                       watchers, through the broker (--broker as with --join-code)\n"
    "      --online         with --host: a match across the internet by a code,\n"
    "                       shown in the window, printed and put on the clipboard;\n"
    "                       a second code lets anyone watch through the broker\n"
    "      --broadcast      with --host: watchers may come through the broker too,\n"
    "                       by the watch code the window shows\n"
    "      --join-code=CODE a network game: join the host that shows CODE, and\n"
    "                       play player 2, the right paddle\n"
    "      --broker=HOST[:PORT]  with --online, --join-code, --broadcast or\n"
    "                       --watch-code: the MQTT broker the games meet through\n"
    "                       (the default broker.emqx.io:8883)\n"
    "      --stun=HOST[:PORT]  with --online or --join-code: the STUN server that\n"
    "                       tells this machine its public address (the default\n"
    "                       stun.l.google.com:19302)\n"
    "      --relay=WHEN     with --online or --join-code: when the broker carries the\n"
    "                       match itself: auto (the default: where no direct path\n"
    "                       opens within 3 s, and until one opens), never (a match\n"
    "                       that cannot go directly does not start) or always\n"
    "      --port=N         with --host or --join: the UDP port (the default 24250)\n"
    "      --input-delay=N  with --host or --join: this side's keys take effect N\n"
    "                       ticks (of 10 ms) later (0, the default, to 10): fewer\n"
    "                       corrections of the other player's moves on a poor link\n"
    "      --list-games     print the games waiting or playing on the home network\n"
    "                       (found within 2 s through the Avahi daemon), and exit\n"
    "      --list-controllers  print the game controllers the game sees and the\n"
    "                       side each would play, and exit\n"
    "      --menu           open on the title menu: every way to play, settings\n"
    "                       kept in ~/.config/paddleball/settings.ini, a pause\n"
    "                       menu and a rematch (beside it: --scale, --fullscreen,\n"
    "                       --save-power, --seed, --port, --input-delay)\n"
    "  -h, --help           show this and exit\n"
    "  -V, --version        show the name and version and exit\n"
    "\n"
    "Without options two people play, as always. A game controller plays a side\n"
    "beside the keys (the first player 1, the second player 2, of the sides\n"
    "people play): the d-pad or the left stick moves, A (Cross) serves.\n"
    "In a network game each player plays with either key set on their own\n"
    "keyboard, and --computer may name one's own side (left for the host, right\n"
    "for the one who joins).\n"
    "Escape leaves the game.\n";

static int bad(const char* what, const char* value) {
    std::fprintf(stderr, "paddleball: %s%s%s\n%s", what, value ? ": " : "", value ? value : "",
                 USAGE);
    return EXIT_USAGE;
}

static bool whole_number(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < low || n > high) {
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

// A network game: one side each, the computer on one's own at most, and
// nothing played from a file.
static int network_options_fit(const Options& options) {
    const bool network = network_game(options);
    if (options.online && !options.host) {
        return bad("--online goes with --host", nullptr);
    }
    if (options.broadcast && (!options.host || options.online)) {
        return bad("--broadcast goes with --host (--online broadcasts anyway)", nullptr);
    }
    if (!options.online && options.join_code.empty() && !options.broadcast &&
        (!options.broker.empty() || !options.stun.empty())) {
        return bad("--broker and --stun go with --host --online or --join-code", nullptr);
    }
    if (options.relay_chosen && !options.online && options.join_code.empty()) {
        return bad("--relay goes with --host --online or --join-code", nullptr);
    }
    if (options.broadcast && !options.stun.empty()) {
        return bad("--stun goes with --online or --join-code", nullptr);
    }
    if (!network) {
        if ((options.port != 0 || options.input_delay >= 0) && !options.menu) {
            return bad("--port and --input-delay go with --host or --join", nullptr);
        }
        return -1;
    }
    const int ways = (options.host ? 1 : 0) + (options.join.empty() ? 0 : 1) +
                     (options.join_code.empty() ? 0 : 1);
    if (ways > 1) {
        return bad("--host, --join and --join-code: a game either waits or joins, not both",
                   nullptr);
    }
    const bool by_code = options.online || !options.join_code.empty();
    if (by_code && options.port != 0) {
        return bad("a match by a code takes any free port: no --port", nullptr);
    }
    if (!options.replay_path.empty() || options.list_controllers) {
        return bad("a network game takes no --replay or --list-controllers", nullptr);
    }
    const bool other_side = options.host ? options.computer_right : options.computer_left;
    if (other_side) {
        return bad(options.host ? "--host plays the left side: --computer takes only left here"
                                : "--join plays the right side: --computer takes only right here",
                   nullptr);
    }
    return -1;
}

int parse_options(int argc, char** argv, Options& options) {
    enum {
        RECORD = 256,
        REPLAY,
        SPEED,
        CHECK,
        SAVE_POWER,
        LIST_CONTROLLERS,
        LIST_GAMES,
        HOST,
        JOIN,
        ONLINE,
        JOIN_CODE,
        WATCH,
        WATCH_CODE,
        BROADCAST,
        BROKER,
        STUN,
        RELAY,
        PORT,
        INPUT_DELAY,
        FRONT_END
    };
    static const option LONG_OPTIONS[] = {
        {"computer", required_argument, nullptr, 'c'},
        {"level", required_argument, nullptr, 'l'},
        {"rules", required_argument, nullptr, 'r'},
        {"seed", required_argument, nullptr, 's'},
        {"scale", required_argument, nullptr, 'z'},
        {"fullscreen", no_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"record", optional_argument, nullptr, RECORD},
        {"replay", required_argument, nullptr, REPLAY},
        {"speed", required_argument, nullptr, SPEED},
        {"check", no_argument, nullptr, CHECK},
        {"save-power", no_argument, nullptr, SAVE_POWER},
        {"list-controllers", no_argument, nullptr, LIST_CONTROLLERS},
        {"list-games", no_argument, nullptr, LIST_GAMES},
        {"host", no_argument, nullptr, HOST},
        {"join", required_argument, nullptr, JOIN},
        {"online", no_argument, nullptr, ONLINE},
        {"join-code", required_argument, nullptr, JOIN_CODE},
        {"watch", required_argument, nullptr, WATCH},
        {"watch-code", required_argument, nullptr, WATCH_CODE},
        {"broadcast", no_argument, nullptr, BROADCAST},
        {"broker", required_argument, nullptr, BROKER},
        {"stun", required_argument, nullptr, STUN},
        {"relay", required_argument, nullptr, RELAY},
        {"port", required_argument, nullptr, PORT},
        {"input-delay", required_argument, nullptr, INPUT_DELAY},
        {"menu", no_argument, nullptr, FRONT_END},
        {nullptr, 0, nullptr, 0}};
    bool chose_players = false;  // --computer, --level or --seed
    bool chose_computer = false; // --computer or --level
    opterr = 0;                  // the game says what was wrong in its own words
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":c:l:r:s:z:fhV", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        case 'c':
            if (std::strcmp(optarg, "right") == 0) {
                options.computer_right = true;
            } else if (std::strcmp(optarg, "left") == 0) {
                options.computer_left = true;
            } else if (std::strcmp(optarg, "both") == 0) {
                options.computer_left = options.computer_right = true;
            } else {
                return bad("--computer takes right, left or both, not", optarg);
            }
            chose_players = chose_computer = true;
            break;
        case 'l':
            if (std::strcmp(optarg, "easy") == 0) {
                options.level = Level::easy;
            } else if (std::strcmp(optarg, "normal") == 0) {
                options.level = Level::normal;
            } else if (std::strcmp(optarg, "hard") == 0) {
                options.level = Level::hard;
            } else if (std::strcmp(optarg, "master") == 0) {
                options.level = Level::master;
            } else if (std::strcmp(optarg, "auto") == 0) {
                options.level = Level::automatic;
                options.auto_new = false;
            } else if (std::strcmp(optarg, "auto=new") == 0) {
                options.level = Level::automatic;
                options.auto_new = true;
            } else {
                return bad("--level takes easy, normal, hard, master, auto or auto=new, not",
                           optarg);
            }
            chose_players = chose_computer = true;
            break;
        case 'r':
            if (!rules_from_option_name(optarg, options.rules)) {
                return bad("--rules takes classic or arcade, not", optarg);
            }
            options.rules_chosen = true;
            break;
        case 's': {
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(optarg, &end, 10);
            if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-') {
                return bad("--seed takes a whole number, not", optarg);
            }
            options.seeded = true;
            options.seed = n;
            chose_players = true;
            break;
        }
        case 'z': {
            if (std::strcmp(optarg, "auto") == 0) {
                options.scale_auto = true;
                break;
            }
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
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
        case RECORD:
            options.record = true;
            // --record FILE as well as --record=FILE; a bare --record is
            // followed by another option or nothing.
            if (optarg) {
                options.record_path = optarg;
            } else if (optind < argc && argv[optind][0] != '-') {
                options.record_path = argv[optind++];
            }
            if (optarg && !*optarg) {
                return bad("--record takes a file name, not an empty one", nullptr);
            }
            break;
        case REPLAY:
            if (!*optarg) {
                return bad("--replay takes a file name, not an empty one", nullptr);
            }
            options.replay_path = optarg;
            break;
        case SPEED:
            if (std::strcmp(optarg, "1") != 0 && std::strcmp(optarg, "2") != 0 &&
                std::strcmp(optarg, "4") != 0 && std::strcmp(optarg, "8") != 0) {
                return bad("--speed takes 2, 4 or 8, not", optarg);
            }
            options.replay_speed = std::atoi(optarg);
            break;
        case CHECK:
            options.check = true;
            break;
        case SAVE_POWER:
            options.save_power = true;
            break;
        case LIST_CONTROLLERS:
            options.list_controllers = true;
            break;
        case LIST_GAMES:
            options.list_games = true;
            break;
        case HOST:
            options.host = true;
            break;
        case JOIN:
            if (!*optarg) {
                return bad("--join takes the host's name or address, not an empty one", nullptr);
            }
            options.join = optarg;
            break;
        case ONLINE:
            options.online = true;
            break;
        case JOIN_CODE:
            if (!*optarg) {
                return bad("--join-code takes the host's match code, not an empty one", nullptr);
            }
            options.join_code = optarg;
            break;
        case WATCH:
            if (!*optarg) {
                return bad("--watch takes the host's name or address, not an empty one", nullptr);
            }
            options.watch = optarg;
            break;
        case WATCH_CODE:
            if (!*optarg) {
                return bad("--watch-code takes the code the host shows for watchers, not an "
                           "empty one",
                           nullptr);
            }
            options.watch_code = optarg;
            break;
        case BROADCAST:
            options.broadcast = true;
            break;
        case BROKER:
        case STUN:
            if (!*optarg) {
                return bad("--broker and --stun take HOST[:PORT], not an empty one", nullptr);
            }
            (c == BROKER ? options.broker : options.stun) = optarg;
            break;
        case RELAY:
            if (std::strcmp(optarg, "auto") == 0) {
                options.relay = RelayChoice::automatic;
            } else if (std::strcmp(optarg, "never") == 0) {
                options.relay = RelayChoice::never;
            } else if (std::strcmp(optarg, "always") == 0) {
                options.relay = RelayChoice::always;
            } else {
                return bad("--relay takes auto, never or always, not", optarg);
            }
            options.relay_chosen = true;
            break;
        case PORT:
            if (!whole_number(optarg, 1, 65535, options.port)) {
                return bad("--port takes a whole number from 1 to 65535, not", optarg);
            }
            break;
        case INPUT_DELAY:
            if (!whole_number(optarg, 0, 10, options.input_delay)) {
                return bad("--input-delay takes a whole number from 0 to 10, not", optarg);
            }
            break;
        case FRONT_END:
            options.menu = true;
            break;
        case 'h':
            std::fputs(USAGE, stdout);
            return 0;
        case 'V':
            std::printf("paddleball %s\n", PADDLEBALL_VERSION);
            return 0;
        case ':':
            return bad("this option needs a value", argv[optind - 1]);
        default:
            return bad("unknown option", argv[optind - 1]);
        }
    }
    if (optind < argc) {
        return bad("unexpected argument", argv[optind]);
    }
    if (options.list_games && argc != 2) {
        return bad("--list-games takes no other option", nullptr);
    }
    if (!options.watch.empty() && !options.watch_code.empty()) {
        return bad("--watch and --watch-code: one match is watched, one way", nullptr);
    }
    if (!options.watch.empty() || !options.watch_code.empty()) {
        // Watching: the host (its port) or the code (its broker), a
        // recording of what is seen, and the window's options; nothing
        // that plays.
        const bool by_code = !options.watch_code.empty();
        if (chose_players || network_game(options) || options.menu ||
            !options.replay_path.empty() || options.check || options.replay_speed != 1 ||
            options.online || options.broadcast || (!by_code && !options.broker.empty()) ||
            !options.stun.empty() || (by_code && options.port != 0) || options.input_delay >= 0 ||
            options.list_controllers || options.relay_chosen || options.rules_chosen) {
            return bad(by_code ? "--watch-code takes only --broker, --record, --scale, "
                                 "--fullscreen and --save-power"
                               : "--watch takes only --port, --record, --scale, --fullscreen "
                                 "and --save-power",
                       nullptr);
        }
        return -1;
    }
    const bool replaying = !options.replay_path.empty();
    if (options.menu) {
        // The menu chooses what to play; the window's options and the
        // network's port hold for this run over the settings.
        if (chose_computer || replaying || options.record || options.check ||
            network_game(options) || options.list_controllers || options.replay_speed != 1 ||
            options.relay_chosen || options.rules_chosen) {
            return bad("--menu takes only --scale, --fullscreen, --save-power, --seed, --port "
                       "and --input-delay",
                       nullptr);
        }
        return -1;
    }
    if (!replaying && (options.replay_speed != 1 || options.check)) {
        return bad("--speed and --check go with --replay", nullptr);
    }
    if (replaying && (options.record || chose_players || options.rules_chosen)) {
        return bad("a recording plays as it was recorded: --replay takes no --record, "
                   "--computer, --level, --rules or --seed",
                   nullptr);
    }
    return network_options_fit(options);
}
