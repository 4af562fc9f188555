// Fuzzes the reader of the player's settings: any bytes leave every value
// within its range and every key bound once, and the settings written from
// them read back the same.
#include "settings.h"
#include "settings_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    is_plain_text(text, size);
    Settings s;
    parse_settings(text, size, s);
    if (s.music_volume < 0 || s.music_volume > VOLUME_STEPS || s.effects_volume < 0 ||
        s.effects_volume > VOLUME_STEPS || !keys_all_differ(s) ||
        (s.person_side != 1 && s.person_side != 2) || s.replay_speed < 1 || s.replay_speed > 8) {
        std::abort();
    }
    for (const KeyBinding& k : s.keys) {
        if (!key_file_name(k.up) || !key_file_name(k.down) || !key_file_name(k.serve)) {
            std::abort();
        }
    }
    const std::string written = settings_text(s);
    Settings again;
    parse_settings(written.data(), written.size(), again);
    if (settings_text(again) != written) {
        std::abort();
    }
    return 0;
}
