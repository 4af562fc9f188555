#pragma once

// The player's settings: one plain record with a default for every field,
// what the player last chose remembered beside what they set. Kept as a
// plain INI file a person can read and edit; reading only ever fills the
// record field by field, each value checked, and a value that cannot be
// read keeps its default.
#include "computer.h"
#include "match.h"
#include "online_defaults.h"
#include "translation.h"

#include <string>

enum class WindowChoice { x1, x2, x3, largest, fullscreen };
// The language of the window's texts: as the desktop's, or one chosen
// (in the order of Language, one after automatic).
enum class LanguageChoice {
    automatic,
    polish,
    english,
    german,
    french,
    spanish,
    italian,
    portuguese,
    czech
};
inline constexpr int LANGUAGE_CHOICES = LANGUAGES + 1;

inline constexpr int VOLUME_STEPS = 10; // 0 silent to 10 as loud as the game mixes it
inline constexpr int REMEMBERED_ADDRESSES = 5;
inline constexpr int ADDRESS_MAX_BYTES = 253; // a host name's longest
inline constexpr size_t SETTINGS_MAX_BYTES = 64 * 1024;

struct Settings {
    KeyBinding keys[2] = {USUAL_KEYS[0], USUAL_KEYS[1]};
    int music_volume = VOLUME_STEPS;
    int effects_volume = VOLUME_STEPS;
    WindowChoice window = WindowChoice::x1;
    LanguageChoice language = LanguageChoice::automatic;
    bool record_matches = false;
    // What the player last chose.
    int person_side = 1; // against the computer: 1 plays the left, 2 the right
    Level level = Level::normal;
    Rules rules = Rules::classic; // of every match the menu starts (a joiner plays the host's)
    int replay_speed = 1;         // 1, 2, 4 or 8
    std::string addresses[REMEMBERED_ADDRESSES]; // joined, the newest first
    // Matches by a code: the MQTT brokers and the STUN servers, each
    // HOST[:PORT], comma-separated. A broker list that cannot be read
    // leaves the defaults, and `broker_list_damaged` says so.
    std::string broker = DEFAULT_BROKERS;
    std::string stun = DEFAULT_STUN;
    bool broker_list_damaged = false;
    // The arcade match's show ("Oprawa meczu"): a hit's pitch and side.
    bool match_show = true;
    RelayChoice relay = RelayChoice::automatic; // when the broker carries the match itself
    bool strangers_relayed = false;             // a match with a stranger always through the broker
};

// The settings file's names of the relay's choices: auto, never, always.
const char* relay_choice_name(RelayChoice choice);
// And of the languages: auto, polish, english, german, french, spanish,
// italian, portuguese (as Brazil speaks it), czech.
const char* language_choice_name(LanguageChoice choice);

// The key's name in the file (the library's own name for the scancode,
// "W", "UP", "SPACE"), or null for a scancode that has none or cannot be
// bound (Escape, which pauses).
const char* key_file_name(int scancode);
int key_from_file_name(const std::string& name); // 0 when there is none

// Whether every one of the six controls has a key of its own.
bool keys_all_differ(const Settings& settings);

// Reads the file's text into settings (which the caller starts at the
// defaults). Never fails: what cannot be read is left as it was.
void parse_settings(const char* text, size_t size, Settings& settings);
std::string settings_text(const Settings& settings);

// The newest address first, once, the oldest dropped.
void remember_address(Settings& settings, const std::string& address);
