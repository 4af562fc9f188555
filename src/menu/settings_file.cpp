// The settings' file: see settings_file.h.
#include "settings_file.h"

#include "atomic_file.h"
#include "data_folder.h"
#include "translation.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using Clock = std::chrono::steady_clock;

bool is_plain_text(const char* text, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return false;
            }
            ++i;
            continue;
        }
        // A lead byte and its continuation bytes; no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        const int more = c >= 0xc2 && c <= 0xdf   ? 1
                         : c >= 0xe0 && c <= 0xef ? 2
                         : c >= 0xf0 && c <= 0xf4 ? 3
                                                  : -1;
        // i is below size, so the subtraction cannot wrap. With 1 byte left and a lead byte that
        // wants 1 more, 1 <= 1 refuses the cut-off character before the loop reads past the end.
        if (more < 0 || size - i <= static_cast<size_t>(more)) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) {
                return false;
            }
        }
        const unsigned next = p[i + 1];
        // After these four lead bytes the next one has a narrower range: ED A0 80 would be the
        // surrogate U+D800, and E0 80 80 a long form of NUL.
        if ((c == 0xe0 && next < 0xa0) || (c == 0xed && next > 0x9f) ||
            (c == 0xf0 && next < 0x90) || (c == 0xf4 && next > 0x8f)) {
            return false;
        }
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

Settings load_settings(SettingsFile& file, std::string& said) {
    Settings settings;
    said.clear();
    std::string why;
    const std::string folder = game_config_folder(true, why);
    if (folder.empty()) {
        said = fill(tr("nie mogę zapisywać ustawień (%s); gram z domyślnymi."), why.c_str());
        return settings;
    }
    file.path = folder + "/settings.ini";
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link whose target is gone counts as a file
    // that is there, not as a first run.
    if (lstat(file.path.c_str(), &st) != 0) {
        return settings; // none yet: the first run
    }
    std::string text;
    if (read_small_file(file.path, SETTINGS_MAX_BYTES, text) &&
        is_plain_text(text.data(), text.size())) {
        parse_settings(text.data(), text.size(), settings);
        return settings;
    }
    const std::string aside = file.path + ".bad";
    // An earlier .bad file is replaced. On success the path stays set, so the next change writes a
    // new file in the freed place.
    if (std::rename(file.path.c_str(), aside.c_str()) == 0) {
        said = fill(tr("Plik ustawień był nieczytelny: odłożyłem go jako %s; gram z domyślnymi."),
                    aside.c_str());
    } else {
        said = fill(tr("Plik ustawień %s jest nieczytelny; gram z domyślnymi."), file.path.c_str());
        file.path.clear(); // whatever stands there is not overwritten
    }
    return settings;
}

void settings_changed(SettingsFile& file) {
    file.changed = true;
    file.due = Clock::now() + std::chrono::milliseconds(SETTINGS_WRITE_DELAY_MS);
}

bool keep_settings_if_due(SettingsFile& file, const Settings& settings, bool now,
                          std::string& why) {
    // True can also mean there was nothing to do: no change, no path, or not yet time. `now` skips
    // only the wait, not the other two tests.
    if (!file.changed || file.path.empty() || (!now && Clock::now() < file.due)) {
        return true;
    }
    // Cleared before the write, so a full disk is not tried again at each call; settings_changed
    // has to arm it anew.
    file.changed = false;
    return write_file_atomically(file.path, settings_text(settings), why);
}
