// The player's settings as text: see settings.h.
#include "settings.h"

#include "arcade.h"

#include "ini_text.h"
#include "server_list.h"

#include <cstring>

// Turns the settings record into INI text and back, and keeps two rules: six keys that differ and
// a list of addresses without repeats. parse_settings works on a copy: it hands each value to
// read_value, which checks it before it reaches a field, then mends clashes between values and
// stores the copy in one go. settings_text writes the sections and names that read_value looks
// for, so a name changed in one has to change in the other. The name tables serve both directions,
// and those indexed by an enum's number have to follow the enum's order.
struct KeyName {
    const char* name;
    int scancode;
};

// The library's own names for its scancodes (KEY_W is "W"), which the file
// keeps whatever the keyboard's layout: the window shows the layout's names.
static const KeyName KEY_NAMES[] = {
    {"A", KEY_A},
    {"B", KEY_B},
    {"C", KEY_C},
    {"D", KEY_D},
    {"E", KEY_E},
    {"F", KEY_F},
    {"G", KEY_G},
    {"H", KEY_H},
    {"I", KEY_I},
    {"J", KEY_J},
    {"K", KEY_K},
    {"L", KEY_L},
    {"M", KEY_M},
    {"N", KEY_N},
    {"O", KEY_O},
    {"P", KEY_P},
    {"Q", KEY_Q},
    {"R", KEY_R},
    {"S", KEY_S},
    {"T", KEY_T},
    {"U", KEY_U},
    {"V", KEY_V},
    {"W", KEY_W},
    {"X", KEY_X},
    {"Y", KEY_Y},
    {"Z", KEY_Z},
    {"0", KEY_0},
    {"1", KEY_1},
    {"2", KEY_2},
    {"3", KEY_3},
    {"4", KEY_4},
    {"5", KEY_5},
    {"6", KEY_6},
    {"7", KEY_7},
    {"8", KEY_8},
    {"9", KEY_9},
    {"0_PAD", KEY_0_PAD},
    {"1_PAD", KEY_1_PAD},
    {"2_PAD", KEY_2_PAD},
    {"3_PAD", KEY_3_PAD},
    {"4_PAD", KEY_4_PAD},
    {"5_PAD", KEY_5_PAD},
    {"6_PAD", KEY_6_PAD},
    {"7_PAD", KEY_7_PAD},
    {"8_PAD", KEY_8_PAD},
    {"9_PAD", KEY_9_PAD},
    {"F1", KEY_F1},
    {"F2", KEY_F2},
    {"F3", KEY_F3},
    {"F4", KEY_F4},
    {"F5", KEY_F5},
    {"F6", KEY_F6},
    {"F7", KEY_F7},
    {"F8", KEY_F8},
    {"F9", KEY_F9},
    {"F10", KEY_F10},
    {"F11", KEY_F11},
    {"F12", KEY_F12},
    {"ESC", KEY_ESC},
    {"TILDE", KEY_TILDE},
    {"MINUS", KEY_MINUS},
    {"EQUALS", KEY_EQUALS},
    {"BACKSPACE", KEY_BACKSPACE},
    {"TAB", KEY_TAB},
    {"OPENBRACE", KEY_OPENBRACE},
    {"CLOSEBRACE", KEY_CLOSEBRACE},
    {"ENTER", KEY_ENTER},
    {"COLON", KEY_COLON},
    {"QUOTE", KEY_QUOTE},
    {"BACKSLASH", KEY_BACKSLASH},
    {"BACKSLASH2", KEY_BACKSLASH2},
    {"COMMA", KEY_COMMA},
    {"STOP", KEY_STOP},
    {"SLASH", KEY_SLASH},
    {"SPACE", KEY_SPACE},
    {"INSERT", KEY_INSERT},
    {"DEL", KEY_DEL},
    {"HOME", KEY_HOME},
    {"END", KEY_END},
    {"PGUP", KEY_PGUP},
    {"PGDN", KEY_PGDN},
    {"LEFT", KEY_LEFT},
    {"RIGHT", KEY_RIGHT},
    {"UP", KEY_UP},
    {"DOWN", KEY_DOWN},
    {"SLASH_PAD", KEY_SLASH_PAD},
    {"ASTERISK", KEY_ASTERISK},
    {"MINUS_PAD", KEY_MINUS_PAD},
    {"PLUS_PAD", KEY_PLUS_PAD},
    {"DEL_PAD", KEY_DEL_PAD},
    {"ENTER_PAD", KEY_ENTER_PAD},
    {"PRTSCR", KEY_PRTSCR},
    {"PAUSE", KEY_PAUSE},
    {"ABNT_C1", KEY_ABNT_C1},
    {"YEN", KEY_YEN},
    {"KANA", KEY_KANA},
    {"CONVERT", KEY_CONVERT},
    {"NOCONVERT", KEY_NOCONVERT},
    {"AT", KEY_AT},
    {"CIRCUMFLEX", KEY_CIRCUMFLEX},
    {"COLON2", KEY_COLON2},
    {"KANJI", KEY_KANJI},
    {"EQUALS_PAD", KEY_EQUALS_PAD},
    {"BACKQUOTE", KEY_BACKQUOTE},
    {"SEMICOLON", KEY_SEMICOLON},
    {"COMMAND", KEY_COMMAND},
    {"UNKNOWN1", KEY_UNKNOWN1},
    {"UNKNOWN2", KEY_UNKNOWN2},
    {"UNKNOWN3", KEY_UNKNOWN3},
    {"UNKNOWN4", KEY_UNKNOWN4},
    {"UNKNOWN5", KEY_UNKNOWN5},
    {"UNKNOWN6", KEY_UNKNOWN6},
    {"UNKNOWN7", KEY_UNKNOWN7},
    {"UNKNOWN8", KEY_UNKNOWN8},
    {"LSHIFT", KEY_LSHIFT},
    {"RSHIFT", KEY_RSHIFT},
    {"LCONTROL", KEY_LCONTROL},
    {"RCONTROL", KEY_RCONTROL},
    {"ALT", KEY_ALT},
    {"ALTGR", KEY_ALTGR},
    {"LWIN", KEY_LWIN},
    {"RWIN", KEY_RWIN},
    {"MENU", KEY_MENU},
    {"SCRLOCK", KEY_SCRLOCK},
    {"NUMLOCK", KEY_NUMLOCK},
    {"CAPSLOCK", KEY_CAPSLOCK},
};

// A linear search in which the first entry with the scancode wins. Escape has an entry in the
// table, so it is turned away before the search rather than by its absence.
const char* key_file_name(int scancode) {
    if (scancode == KEY_ESC) {
        return nullptr; // Escape pauses, whatever else is bound
    }
    for (const KeyName& k : KEY_NAMES) {
        if (k.scancode == scancode) {
            return k.name;
        }
    }
    return nullptr;
}

// The spelling has to match exactly, case included, so "w" finds nothing. "ESC" gives 0 as well,
// which keeps a file edited by hand from binding it.
int key_from_file_name(const std::string& name) {
    for (const KeyName& k : KEY_NAMES) {
        if (name == k.name && k.scancode != KEY_ESC) {
            return k.scancode;
        }
    }
    return 0;
}

// Control 0 is up, 1 is down and any other number is serve, so callers keep to 0 to 2. key_of and
// CONTROL_NAMES use the same numbering and have to change with it.
static int* control_of(Settings& s, int player, int control) {
    KeyBinding& k = s.keys[player];
    return control == 0 ? &k.up : control == 1 ? &k.down : &k.serve;
}

static int key_of(const Settings& s, int player, int control) {
    const KeyBinding& k = s.keys[player];
    return control == 0 ? k.up : control == 1 ? k.down : k.serve;
}

bool keys_all_differ(const Settings& settings) {
    const int all[6] = {settings.keys[0].up, settings.keys[0].down, settings.keys[0].serve,
                        settings.keys[1].up, settings.keys[1].down, settings.keys[1].serve};
    for (int i = 0; i < 6; ++i) {
        for (int j = i + 1; j < 6; ++j) {
            if (all[i] == all[j]) {
                return false;
            }
        }
    }
    return true;
}

static const char* const CONTROL_NAMES[3] = {"up", "down", "serve"};
static const char* const WINDOW_NAMES[] = {"1x", "2x", "3x", "largest", "fullscreen"};
// Positions are used as Level values in both directions, so a level added or moved there changes
// this table and the count in read_value's loop.
static const char* const LEVEL_NAMES[] = {"easy", "normal", "hard", "auto", "master"};

// Any other word returns false and leaves `out` alone, so callers that ignore the result keep the
// earlier value.
static bool yes_no(std::string_view value, bool& out) {
    if (value == "yes" || value == "no") {
        out = value == "yes";
        return true;
    }
    return false;
}

// The name of a key control in the file: "player1_up" and so on.
static bool control_named(std::string_view name, int& player, int& control) {
    // The outputs double as loop counters. "player2_down" stops them at player 1, control 1; with
    // no match they end at 2 and 3, outside the arrays, and must not be used.
    for (player = 0; player < 2; ++player) {
        for (control = 0; control < 3; ++control) {
            const std::string full =
                "player" + std::to_string(player + 1) + "_" + CONTROL_NAMES[control];
            if (name == full) {
                return true;
            }
        }
    }
    return false;
}

// Text a person typed (an address, a server): kept only if it is printable
// ASCII without spaces, as a host name or an address is.
static bool printable(std::string_view value) {
    for (char c : value) {
        // Where char is signed, a byte above 127 is negative and fails the first test; where it is
        // unsigned, it fails the second. An empty value passes, so callers that need some text
        // check for that themselves.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Tries one value of the file against the known names. Where a number's range is part of the
// condition, a value outside it fits no later branch either and ends as an unknown name does:
// nothing changes. When a name comes twice, the later line is applied over the earlier.
static void read_value(Settings& s, std::string_view section, std::string_view name,
                       std::string_view value) {
    int n = 0, player = 0, control = 0;
    if (section == "keys" && control_named(name, player, control)) {
        // 0 is the answer for an unknown key, and the binding then stays. Two controls may share a
        // key at this point; parse_settings sorts that out once the whole text is read.
        if (const int scancode = key_from_file_name(std::string(value))) {
            *control_of(s, player, control) = scancode;
        }
    } else if (section == "sound" && name == "music" && ini_count(value, 0, VOLUME_STEPS, n)) {
        s.music_volume = n;
    } else if (section == "sound" && name == "effects" && ini_count(value, 0, VOLUME_STEPS, n)) {
        s.effects_volume = n;
    } else if (section == "window" && name == "size") {
        for (int i = 0; i < 5; ++i) {
            if (value == WINDOW_NAMES[i]) {
                s.window = static_cast<WindowChoice>(i);
            }
        }
    } else if (section == "window" && name == "save_power") {
        // The game rests between ticks whatever it says; a file written
        // when this was a choice still reads.
    } else if (section == "play" && name == "show") {
        yes_no(value, s.match_show);
    } else if (section == "window" && name == "language") {
        // An unknown language leaves it automatic.
        for (int i = 0; i < LANGUAGE_CHOICES; ++i) {
            if (value == language_choice_name(static_cast<LanguageChoice>(i))) {
                s.language = static_cast<LanguageChoice>(i);
            }
        }
    } else if (section == "play" && name == "record") {
        yes_no(value, s.record_matches);
    } else if (section == "play" && name == "side") {
        if (value == "left" || value == "right") {
            s.person_side = value == "left" ? 1 : 2;
        }
    } else if (section == "play" && name == "level") {
        for (int i = 0; i < 5; ++i) {
            if (value == LEVEL_NAMES[i]) {
                s.level = static_cast<Level>(i);
            }
        }
    } else if (section == "play" && name == "rules") {
        rules_from_option_name(std::string(value), s.rules);
    } else if (section == "play" && name == "replay_speed" && ini_count(value, 1, 8, n) &&
               (n & (n - 1)) == 0) {
        // A power of two has a single bit set, so n & (n - 1) clears it: 8 & 7 is 0 and is kept,
        // while 6 & 5 is 4 and is refused.
        s.replay_speed = n;
    } else if (section == "network" && name == "relay") {
        for (RelayChoice c : {RelayChoice::automatic, RelayChoice::never, RelayChoice::always}) {
            if (value == relay_choice_name(c)) {
                s.relay = c;
            }
        }
    } else if (section == "network" && name == "strangers_relayed") {
        yes_no(value, s.strangers_relayed);
    } else if (section == "network" && name == "broker") {
        // The brokers, read as the game reads them: a list that would not
        // be leaves the defaults (a match by a code can always start).
        std::vector<ServerPlace> brokers;
        if (value.size() <= ADDRESS_MAX_BYTES && printable(value) &&
            read_server_list(std::string(value), MQTT_PORT, brokers)) {
            s.broker = std::string(value);
        } else {
            // Most bad values leave the field as it was; a bad broker list puts the defaults back,
            // even over a good list from an earlier line, and raises the flag that tells of it.
            s.broker = DEFAULT_BROKERS;
            s.broker_list_damaged = true;
        }
        // Written by a game of before the list, as its default was then.
        if (value == FORMER_DEFAULT_BROKER) {
            s.broker = DEFAULT_BROKERS;
        }
    } else if (section == "network" && name == "stun" && !value.empty() &&
               value.size() <= ADDRESS_MAX_BYTES) {
        if (printable(value)) {
            s.stun = std::string(value);
        }
        if (value == FORMER_DEFAULT_STUN) {
            s.stun = DEFAULT_STUN;
        }
    } else if (section == "network" && name.substr(0, 7) == "address" &&
               ini_count(name.substr(7), 1, REMEMBERED_ADDRESSES, n) && !value.empty() &&
               value.size() <= ADDRESS_MAX_BYTES) {
        if (printable(value)) {
            // For "address3" the text after the seventh letter gives n = 3, stored in
            // addresses[2]. That text is only taken once the prefix has matched, so the name is
            // long enough. Gaps and repeats may stand here until parse_settings closes them.
            s.addresses[n - 1] = std::string(value);
        }
    }
}

const char* relay_choice_name(RelayChoice choice) {
    switch (choice) {
    case RelayChoice::never:
        return "never";
    case RelayChoice::always:
        return "always";
    case RelayChoice::automatic:
        break;
    }
    return "auto";
}

const char* language_choice_name(LanguageChoice choice) {
    static const char* const NAMES[] = {"auto",    "polish",  "english",    "german", "french",
                                        "spanish", "italian", "portuguese", "czech"};
    static_assert(sizeof NAMES / sizeof NAMES[0] == LANGUAGE_CHOICES); // a name for each choice
    // A number outside the table gives "auto". The assertion checks only how many names there are;
    // their order has to follow LanguageChoice, since read_value casts the index back.
    const int i = static_cast<int>(choice);
    return i >= 0 && i < LANGUAGE_CHOICES ? NAMES[i] : NAMES[0];
}

void parse_settings(const char* text, size_t size, Settings& settings) {
    if (size > SETTINGS_MAX_BYTES) {
        return;
    }
    // Starts from the caller's values, so a name the file lacks keeps them, and the key clashes
    // mended below never show in `settings`.
    Settings read = settings;
    each_ini_value(text, size,
                   [&](std::string_view section, std::string_view name, std::string_view value) {
                       read_value(read, section, name, value);
                   });
    // A key bound to two controls: each control that shares its key with
    // one before it takes back its usual key; if even that collides, all
    // six do.
    const Settings defaults;
    // i counts through both players' controls: i / 3 is the player and i % 3 the control, so 4 is
    // the second player's down.
    for (int i = 0; i < 6; ++i) {
        int* mine = control_of(read, i / 3, i % 3);
        for (int j = 0; j < i; ++j) {
            // Say player1_up and player1_down both hold the usual key for down. At i = 1, j = 0
            // they match and down takes its usual key, the same one again, so the check after the
            // loops finds the clash and resets all six. Had both held a key that is nobody's usual
            // one, down alone would have changed.
            if (key_of(read, j / 3, j % 3) == *mine) {
                *mine = key_of(defaults, i / 3, i % 3);
            }
        }
    }
    if (!keys_all_differ(read)) {
        read.keys[0] = USUAL_KEYS[0];
        read.keys[1] = USUAL_KEYS[1];
    }
    // Addresses without gaps, each once.
    std::string kept[REMEMBERED_ADDRESSES];
    int count = 0;
    // address1 = a, address3 = b and address4 = a become a, b and three empty places. An empty
    // entry counts as seen from the outset and is never kept, and count cannot pass the array's
    // size, as an entry adds at most one.
    for (const std::string& a : read.addresses) {
        bool seen = a.empty();
        for (int i = 0; i < count && !seen; ++i) {
            seen = kept[i] == a;
        }
        if (!seen) {
            kept[count++] = a;
        }
    }
    for (int i = 0; i < REMEMBERED_ADDRESSES; ++i) {
        // Places past count are cleared; otherwise an address moved forward would also remain
        // where it was.
        read.addresses[i] = i < count ? kept[i] : std::string();
    }
    settings = read;
}

std::string settings_text(const Settings& s) {
    std::string t = "# paddleball's settings, kept by its menu (paddleball --menu). A value\n"
                    "# that cannot be read takes its default.\n\n[keys]\n";
    for (int player = 0; player < 2; ++player) {
        for (int control = 0; control < 3; ++control) {
            // A key without a name in the table is written as an empty value, which matches no key
            // on reading and so leaves the default.
            const char* name = key_file_name(key_of(s, player, control));
            t += "player" + std::to_string(player + 1) + "_" + CONTROL_NAMES[control] + " = " +
                 (name ? name : "") + "\n";
        }
    }
    t += "\n[sound]\n# 0 to " + std::to_string(VOLUME_STEPS) +
         "\nmusic = " + std::to_string(s.music_volume) +
         "\neffects = " + std::to_string(s.effects_volume) +
         "\n\n[window]\n# 1x, 2x, 3x, largest or fullscreen\nsize = " +
         WINDOW_NAMES[static_cast<int>(s.window)] +
         "\n# the texts' language: auto (the desktop's), polish, english, german,\n# french, "
         "spanish, italian, portuguese (as Brazil speaks it) or czech\nlanguage = " +
         language_choice_name(s.language) +
         "\n\n[play]\nrecord = " + (s.record_matches ? "yes" : "no") +
         "\nside = " + (s.person_side == 2 ? "right" : "left") +
         "\nlevel = " + LEVEL_NAMES[static_cast<int>(s.level)] +
         "\n# classic or arcade\nrules = " + rules_option_name(s.rules) +
         "\nreplay_speed = " + std::to_string(s.replay_speed) +
         "\n# the arcade match's show: a hit's pitch and side\nshow = " +
         (s.match_show ? "yes" : "no") +
         "\n\n[network]\n# matches by a code: the MQTT brokers and the STUN servers, "
         "HOST[:PORT], comma-separated, tried in order\nbroker = " +
         s.broker + "\nstun = " + s.stun +
         "\n# through the broker: auto (where no direct path opens), never or always\nrelay = " +
         relay_choice_name(s.relay) +
         "\n# a match with a stranger always through the broker, so that no address\n# of "
         "this machine reaches them: yes or no\nstrangers_relayed = " +
         (s.strangers_relayed ? "yes" : "no") + "\n";
    // No section heading follows [network], so these lines belong to it, where read_value looks
    // for them; a heading added before this loop would lose them.
    for (int i = 0; i < REMEMBERED_ADDRESSES; ++i) {
        if (!s.addresses[i].empty()) {
            t += "address" + std::to_string(i + 1) + " = " + s.addresses[i] + "\n";
        }
    }
    return t;
}

void remember_address(Settings& settings, const std::string& address) {
    if (address.empty() || address.size() > ADDRESS_MAX_BYTES) {
        return;
    }
    // The new order is built apart because the old entries are still being read, and `address`
    // itself may refer to one of them.
    std::string next[REMEMBERED_ADDRESSES];
    next[0] = address;
    int n = 1;
    for (const std::string& a : settings.addresses) {
        // From a, b, c, d, e, remembering c gives c, a, b, d, e; remembering f gives f, a, b, c,
        // d, where n has reached 5 and e is dropped.
        if (!a.empty() && a != address && n < REMEMBERED_ADDRESSES) {
            next[n++] = a;
        }
    }
    for (int i = 0; i < REMEMBERED_ADDRESSES; ++i) {
        settings.addresses[i] = next[i];
    }
}
