#pragma once

// The settings' file: $XDG_CONFIG_HOME/paddleball/settings.ini (by default
// ~/.config/paddleball/settings.ini), read once as the menu opens and
// written a moment after the last change, not on every step of a volume
// that slides, through a temporary file and a rename.
#include "settings.h"

#include <chrono>
#include <string>

inline constexpr int SETTINGS_WRITE_DELAY_MS = 500;

struct SettingsFile {
    std::string path; // empty: no folder to keep them in, and they are not kept
    bool changed = false;
    std::chrono::steady_clock::time_point due{};
};

// The settings as the file has them, the defaults for what it lacks. A file
// that cannot be read at all (not text, not a regular file, over 64 kB) is
// set aside as settings.ini.bad, where the player can rename it back, and
// `said` gets the one line the menu shows; else `said` is left empty.
Settings load_settings(SettingsFile& file, std::string& said);

// Whether text is what a person's editor writes: UTF-8 without NULs or
// other control characters than tabs and line ends.
bool is_plain_text(const char* text, size_t size);

// A change: the file is written SETTINGS_WRITE_DELAY_MS after the last one.
void settings_changed(SettingsFile& file);
// Writes them once due (or at once, as the game ends). False, with the
// reason, when they could not be written; they are tried again after the
// next change.
bool keep_settings_if_due(SettingsFile& file, const Settings& settings, bool now, std::string& why);
