// The command line, read with the C library's getopt_long.
#include "options.h"

#include "option_rules.h"

#include "arcade.h"
#include "translation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

// Turns the words of the command line into an Options record, or into an exit status when there is
// no game to start. parse_options walks the words with getopt_long; where a value can be wrong its
// case checks that value alone, and a refusal goes through bad, which prints the reason and the
// help. Which options go together is judged only after the last word, by the table in
// option_rules, so that judgement does not depend on their order. The fields ending in _chosen
// tell the table that an option was given, even when its value equals the default.
static const int EXIT_USAGE = 2;

// The whole --help, in Polish as every text of the game; the catalogue
// has it in English.
static const char* const USAGE =
    TR_NOOP("Użycie: paddleball [OPCJA]...\n"
            "Gra w paletki i piłkę dla dwóch graczy przy jednej klawiaturze; komputer\n"
            "może grać jedną stroną albo obiema, jako pokaz.\n"
            "\n"
            "  -c, --computer=STRONA  komputer gra STRONĄ: right (gracz 2, ty grasz W, S\n"
            "                       i F), left (gracz 1, ty grasz strzałkami w górę i w dół\n"
            "                       i spacją) albo both (mecz, który gra się sam)\n"
            "  -l, --level=POZIOM   jak dobrze gra komputer: easy (nawet dla kogoś, kto\n"
            "                       nigdy nie grał), normal (domyślny, nawet dla\n"
            "                       początkującego), hard (nawet dla wprawnego gracza),\n"
            "                       master (nawet dla mistrza) albo auto (tak dobrze jak\n"
            "                       ty, od meczu dziecka do meczu mistrza: dopasowuje się\n"
            "                       między punktami i pamięta cię od meczu do meczu, w\n"
            "                       ~/.local/state/paddleball/);\n"
            "                       auto=new: auto dla nowego gracza, od nowa\n"
            "  -r, --rules=ZASADY   classic (domyślne: piłka leci zawsze pod kątem 45\n"
            "                       stopni, 5 pikseli na tick) albo arcade (miejsce, w\n"
            "                       które piłka trafi paletkę, celuje nią, a długa wymiana\n"
            "                       ją przyspiesza); obaj gracze gry przez sieć wybierają\n"
            "                       te same\n"
            "  -s, --seed=N         ziarno losowania komputera: to samo N, ta sama gra\n"
            "  -z, --scale=N        okno N razy większe (1 do 8), obraz powiększony o całe\n"
            "                       piksele; auto: największe, jakie się zmieści\n"
            "  -f, --fullscreen     cały ekran, obraz powiększony i wyśrodkowany\n"
            "      --plain          mecz na zasadach arcade bez oprawy: uderzenie brzmi\n"
            "                       zawsze tak samo i ze środka, jak na klasycznych\n"
            "                       (domyślnie wyżej z szybkością piłki i ze strony\n"
            "                       paletki)\n"
            "      --save-power     zostaje dla starszych poleceń: z każdą opcją gra i tak\n"
            "                       rysuje tylko po tickach i śpi pomiędzy nimi (bez\n"
            "                       żadnej opcji rysuje tak często, jak może komputer)\n"
            "      --record[=PLIK]  zapisuje mecz do PLIKU w trakcie gry (bez PLIKU: do\n"
            "                       katalogu danych gry, ~/.local/share/paddleball/\n"
            "                       replays/, pod nazwą z datą i godziną)\n"
            "      --replay=PLIK    odtwarza nagrany mecz z PLIKU; Escape wychodzi\n"
            "      --speed=N        z --replay: N razy szybciej (2, 4 albo 8)\n"
            "      --check          z --replay: bez okna; sprawdza nagranie i wypisuje\n"
            "                       zwycięzcę i wynik\n"
            "      --host           gra przez sieć: czeka na drugiego gracza (który\n"
            "                       dołącza przez --join) i gra graczem 1, lewą paletką\n"
            "      --join=HOST      gra przez sieć: dołącza do gry, która czeka na HOST\n"
            "                       (nazwa gry w sieci domowej, nazwa komputera, adres\n"
            "                       IPv4 albo [IPv6]:PORT), i gra graczem 2, prawą paletką\n"
            "      --watch=HOST     ogląda mecz, którego gospodarzem jest HOST (nazwa gry\n"
            "                       w domu, nazwa komputera, adres IPv4 albo [IPv6]:PORT;\n"
            "                       --port N jak przy --join), kilka sekund za graczami\n"
            "      --watch-code=KOD  ogląda mecz przez internet, którego gospodarz\n"
            "                       pokazuje KOD dla widzów, przez pośrednika (--broker jak\n"
            "                       przy --join-code)\n"
            "      --online         z --host: mecz przez internet na kod, pokazany w oknie,\n"
            "                       wypisany i włożony do schowka; drugi kod pozwala\n"
            "                       każdemu oglądać przez pośrednika\n"
            "      --broadcast      z --host: widzowie mogą przyjść także przez pośrednika,\n"
            "                       z kodem dla widzów, który pokazuje okno\n"
            "      --join-code=KOD  gra przez sieć: dołącza do gospodarza, który pokazuje\n"
            "                       KOD, i gra graczem 2, prawą paletką\n"
            "      --broker=HOST[:PORT],...  z --online, --join-code, --broadcast albo\n"
            "                       --watch-code: pośrednicy MQTT, przez których gry się\n"
            "                       spotykają; gospodarz bierze pierwszego, który odpowie,\n"
            "                       a jego kod mówi którego (domyślnie broker.emqx.io:8883,\n"
            "                       broker.hivemq.com:8883; obie strony podają tę samą\n"
            "                       listę)\n"
            "      --stun=HOST[:PORT],...  z --online albo --join-code: serwery STUN,\n"
            "                       które mówią temu komputerowi jego adres publiczny,\n"
            "                       pytane po kolei, następny także, gdy poprzednie\n"
            "                       milczą (domyślnie stun.l.google.com:19302,\n"
            "                       stun.cloudflare.com:3478)\n"
            "      --relay=KIEDY    z --online albo --join-code: kiedy pośrednik niesie sam\n"
            "                       mecz: auto (domyślnie: gdy żadna droga bezpośrednia nie\n"
            "                       otworzy się w 3 s, i dopóki się nie otworzy), never\n"
            "                       (mecz, który nie może iść wprost, się nie zaczyna)\n"
            "                       albo always\n"
            "      --port=N         z --host albo --join: port UDP (domyślnie 24250)\n"
            "      --input-delay=N  z --host albo --join: klawisze tej strony działają N\n"
            "                       ticków (po 10 ms) później (0, domyślnie, do 10): mniej\n"
            "                       poprawek ruchów drugiego gracza przy słabym łączu\n"
            "      --list-games     wypisuje gry, które czekają albo grają w sieci domowej\n"
            "                       (znalezione w 2 s przez demona Avahi), i kończy\n"
            "      --list-controllers  wypisuje kontrolery gier, które widzi gra, i stronę,\n"
            "                       którą każdy by grał, i kończy\n"
            "      --quick          mecz z kimś teraz: przeciwnik na twoim poziomie,\n"
            "                       znaleziony przez publicznych pośredników MQTT (--broker\n"
            "                       jak przy --online); grasz ty, nie komputer; Ctrl+C kończy\n"
            "                       szukanie\n"
            "      --menu           otwiera menu tytułowe: każdy sposób gry, ustawienia\n"
            "                       zapisane w ~/.config/paddleball/settings.ini, menu pauzy\n"
            "                       i rewanż (obok niego: --scale, --fullscreen,\n"
            "                       --save-power, --plain, --seed, --port, --input-delay)\n"
            "  -h, --help           pokazuje to i kończy\n"
            "  -V, --version        pokazuje nazwę i wersję i kończy\n"
            "\n"
            "Bez opcji grają dwie osoby, jak zawsze. Kontroler gier gra stroną obok\n"
            "klawiszy (pierwszy gracz 1, drugi gracz 2, z tych stron, którymi grają ludzie):\n"
            "krzyżak albo lewa gałka porusza, A (Krzyżyk) serwuje.\n"
            "W grze przez sieć każdy gracz gra dowolnym zestawem klawiszy na swojej\n"
            "klawiaturze, a --computer może wskazać własną stronę (left u gospodarza, right\n"
            "u tego, kto dołącza).\n"
            "Escape kończy grę.\n"
            "Język: ten, którym mówi pulpit (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), gdy gra\n"
            "go zna: polski, angielski, niemiecki, francuski, hiszpański, włoski,\n"
            "portugalski (Brazylii) albo czeski; inaczej polski. W menu: Ustawienia, Język.\n");

// Prints and hands back the status instead of exiting, so a caller refuses with a single return.
// The line goes in as an argument of %s, not as the format: a percent sign the player typed is
// printed as it stands.
static int bad(const std::string& line) {
    std::fprintf(stderr, "paddleball: %s\n%s", line.c_str(), tr(USAGE));
    return EXIT_USAGE;
}

// Reads a decimal number that must fill the whole text and lie from low to high, both included. On
// failure out keeps its old value. With 1 to 65535, "24250" is stored, "70000" fails on the range
// and "80x" because the reading stopped at the x.
static bool whole_number(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error left
    // standing would make a good number look bad.
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Each test catches another failure: errno a number too big for long, end == text no digits at
    // all (an empty text too), *end something left over behind the digits.
    if (errno != 0 || end == text || *end != '\0' || n < low || n > high) {
        return false;
    }
    // The cast loses nothing as long as low and high themselves fit an int, because the range was
    // checked on the long.
    out = static_cast<int>(n);
    return true;
}

// Returns -1 when the game should go on with the options, 0 when help or version was printed, and
// EXIT_USAGE when the line was refused. The flags are mostly raised and not lowered, so options
// should come in with its defaults. After a refusal it holds whatever was read up to then.
int parse_options(int argc, char** argv, Options& options) {
    // argc counts the program's own name, so only a start with no words at all is bare. One option
    // of whatever kind, --save-power included, makes this false, and set_up_match then lets the
    // loop rest between ticks.
    options.bare = argc < 2;
    enum {
        // Options without a short letter start at 256, above what a char can hold, so their values
        // cannot meet 'c', 'l' or another letter in the switch.
        RECORD = 256,
        REPLAY,
        SPEED,
        CHECK,
        SAVE_POWER,
        PLAIN,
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
        FRONT_END,
        QUICK
    };
    // With a null third field getopt_long returns the fourth, so --level and -l arrive at the same
    // case. The row of zeros ends the table and must stay last. A new option needs a row here, a
    // case below and its lines in USAGE; one with a short letter also goes into the string given
    // to getopt_long.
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
        {"plain", no_argument, nullptr, PLAIN},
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
        {"quick", no_argument, nullptr, QUICK},
        {nullptr, 0, nullptr, 0}};
    opterr = 0; // the game says what was wrong in its own words
    // getopt_long keeps its place in this global between calls; 1 starts it at the first word
    // after the program's name.
    optind = 1;
    int c;
    // The colon at the front makes a missing value come back as ':' instead of '?', which gives it
    // a message of its own. A colon behind a letter means that it takes a value: f, h and V take
    // none.
    while ((c = getopt_long(argc, argv, ":c:l:r:s:z:fhV", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
        // The side flags are only raised, so the option may be repeated: --computer=left
        // --computer=right comes to the same as both.
        case 'c':
            if (std::strcmp(optarg, "right") == 0) {
                options.computer_right = true;
            } else if (std::strcmp(optarg, "left") == 0) {
                options.computer_left = true;
            } else if (std::strcmp(optarg, "both") == 0) {
                options.computer_left = options.computer_right = true;
            } else {
                return bad(fill(tr("--computer przyjmuje right, left albo both, nie: %s"), optarg));
            }
            // Two marks because the table asks two questions: --menu and --quick refuse
            // computer_chosen, while --replay and watching refuse the wider players_chosen, which
            // --seed sets as well.
            options.players_chosen = options.computer_chosen = true;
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
                // Lowered again so that the last --level counts: after --level=auto=new
                // --level=auto the computer starts from what it remembers. The other levels leave
                // the flag alone, since set_up_match looks at it only when the level is automatic.
                options.auto_new = false;
            } else if (std::strcmp(optarg, "auto=new") == 0) {
                options.level = Level::automatic;
                options.auto_new = true;
            } else {
                return bad(fill(
                    tr("--level przyjmuje easy, normal, hard, master, auto albo auto=new, nie: %s"),
                    optarg));
            }
            options.players_chosen = options.computer_chosen = true;
            break;
        case 'r':
            // The name is turned into rules elsewhere and written straight into options.rules;
            // only a name it does not know comes back false.
            if (!rules_from_option_name(optarg, options.rules)) {
                return bad(fill(tr("--rules przyjmuje classic albo arcade, nie: %s"), optarg));
            }
            options.rules_chosen = true;
            break;
        case 's': {
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(optarg, &end, 10);
            // strtoull accepts a minus sign and wraps the number round: -1 would become
            // 18446744073709551615 without an error. Hence the look at the first character, beside
            // the tests for overflow, no digits and leftovers.
            if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-') {
                return bad(fill(tr("--seed przyjmuje liczbę całkowitą, nie: %s"), optarg));
            }
            options.seeded = true;
            options.seed = n;
            // Only players_chosen, not computer_chosen: a seed may stand beside --menu and
            // --quick, but not beside --replay, where the recording already fixes both sides.
            options.players_chosen = true;
            break;
        }
        case 'z': {
            if (std::strcmp(optarg, "auto") == 0) {
                // options.scale keeps the number it had, so scale_auto is what tells that auto was
                // asked for. A later --scale with a number lowers it again, and the last one given
                // counts.
                options.scale_auto = true;
                break;
            }
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // errno is not needed here: on overflow strtol returns the largest or smallest long,
            // and the range refuses both.
            if (end == optarg || *end != '\0' || n < 1 || n > MAX_SCALE) {
                return bad(fill(
                    tr("--scale przyjmuje liczbę całkowitą od 1 do 8 albo auto, nie: %s"), optarg));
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
                // getopt_long hands over an optional value only when it is joined with =, so a
                // separate word is taken by hand. Moving optind past it keeps it from being read
                // again as a stray argument. In --record a.rec --plain, optind stands at 2 on
                // a.rec and moves to 3, on --plain. A file name that begins with a dash has to be
                // joined with =.
                options.record_path = argv[optind++];
            }
            // This is --record= with nothing behind it. Stored, it would look like a bare
            // --record, for which start_recording_if_asked picks a name in the data folder.
            if (optarg && !*optarg) {
                return bad(tr("--record przyjmuje nazwę pliku, nie pustą"));
            }
            break;
        case REPLAY:
            if (!*optarg) {
                return bad(tr("--replay przyjmuje nazwę pliku, nie pustą"));
            }
            options.replay_path = optarg;
            break;
        case SPEED:
            // Compared as text, so "02" or "4x" is refused without reading a number. 1 passes too:
            // it equals the default, and as the table looks for a speed other than 1, --speed=1 is
            // accepted even without --replay.
            if (std::strcmp(optarg, "1") != 0 && std::strcmp(optarg, "2") != 0 &&
                std::strcmp(optarg, "4") != 0 && std::strcmp(optarg, "8") != 0) {
                return bad(fill(tr("--speed przyjmuje 2, 4 albo 8, nie: %s"), optarg));
            }
            // atoi cannot report a failure, but only the four one-digit texts let through above
            // reach it.
            options.replay_speed = std::atoi(optarg);
            break;
        case CHECK:
            options.check = true;
            break;
        case SAVE_POWER:
            // Every start but the bare game's rests between ticks now; the
            // option stays accepted for the scripts and launchers that give it.
            break;
        case PLAIN:
            options.plain = true;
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
            // The table takes an empty join to mean that the option was not given, so an empty
            // value would slip past it unnoticed. The code and the watching options below refuse
            // one for the same reason.
            if (!*optarg) {
                return bad(tr("--join przyjmuje nazwę albo adres gospodarza, nie pusty"));
            }
            options.join = optarg;
            break;
        case ONLINE:
            options.online = true;
            break;
        case JOIN_CODE:
            if (!*optarg) {
                return bad(tr("--join-code przyjmuje kod meczu gospodarza, nie pusty"));
            }
            options.join_code = optarg;
            break;
        case WATCH:
            if (!*optarg) {
                return bad(tr("--watch przyjmuje nazwę albo adres gospodarza, nie pusty"));
            }
            // Once this or watch_code holds something, the table's rules for playing and for the
            // menu no longer apply, and the short list for watching does.
            options.watch = optarg;
            break;
        case WATCH_CODE:
            if (!*optarg) {
                return bad(tr("--watch-code przyjmuje kod dla widzów, który pokazuje gospodarz, "
                              "nie pusty"));
            }
            options.watch_code = optarg;
            break;
        case BROADCAST:
            options.broadcast = true;
            break;
        case BROKER:
        case STUN:
            // One check serves both options, and c then picks the field to fill. The list is kept
            // as typed: its hosts and ports are not looked at here, so a malformed entry gets
            // through this point.
            if (!*optarg) {
                return bad(tr("--broker i --stun przyjmują HOST[:PORT],..., nie pusty"));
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
                return bad(fill(tr("--relay przyjmuje auto, never albo always, nie: %s"), optarg));
            }
            // --relay=auto has to be told apart from no --relay at all, because the table refuses
            // the option itself wherever no match by code is played, whatever its value.
            options.relay_chosen = true;
            break;
        case PORT:
            // The range starts at 1 because the table reads port 0 as "not given".
            if (!whole_number(optarg, 1, 65535, options.port)) {
                return bad(
                    fill(tr("--port przyjmuje liczbę całkowitą od 1 do 65535, nie: %s"), optarg));
            }
            break;
        case INPUT_DELAY:
            // Here 0 is a real value, so the table takes 0 or more as given, and only a negative
            // number can mean that the option was left out.
            if (!whole_number(optarg, 0, 10, options.input_delay)) {
                return bad(fill(tr("--input-delay przyjmuje liczbę całkowitą od 0 do 10, nie: %s"),
                                optarg));
            }
            break;
        case FRONT_END:
            options.menu = true;
            break;
        case QUICK:
            options.quick = true;
            break;
        case 'h':
            std::fputs(tr(USAGE), stdout);
            // Leaves at once: words further on are not read and the table is not asked. So --help
            // --port=x prints the help and returns 0, while --port=x --help is refused first.
            return 0;
        case 'V':
            std::printf("paddleball %s\n", PADDLEBALL_VERSION);
            return 0;
        case ':':
            // A value is missing only when the option is the last word, as otherwise the next word
            // is taken for it, even one with a dash: --seed --plain fails as a bad seed. optind is
            // then already past the option, hence the - 1.
            return bad(fill(tr("ta opcja potrzebuje wartości: %s"), argv[optind - 1]));
        default:
            // '?' comes here for more than unknown names: also for a value given to an option that
            // takes none, as in --plain=1, and for a shortened name that fits several options,
            // such as --re.
            return bad(fill(tr("nieznana opcja: %s"), argv[optind - 1]));
        }
    }
    // Whatever getopt_long did not take as an option or its value is left from optind on. The game
    // takes no plain arguments, so the first one is named and the line refused.
    if (optind < argc) {
        return bad(fill(tr("niespodziewany argument: %s"), argv[optind]));
    }
    // Asked last because a rule needs the complete picture: --speed=4 is fine if --replay follows
    // it. argc goes along for --list-games, which must be alone: two words with the program's
    // name. The table keeps its texts untranslated, so tr is applied here.
    if (const char* refusal = broken_option_rule(options, argc)) {
        return bad(tr(refusal));
    }
    return -1;
}
