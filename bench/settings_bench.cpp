// Times reading and checking the player's settings file as the menu does
// when it opens: a typical file, and one of nearly the largest size read.
//   settings_bench
// prints: typical_median_us largest_median_us
#include "settings_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Puts a settings text where load_settings will look, loads it 201 times and returns the middle
// time. main first points XDG_CONFIG_HOME at a temporary folder and makes the paddleball folder in
// it, since opening a stream creates no folders. A message from the loader or a negative music
// volume ends the program, so a median comes only from loads that passed.
static double median_us(const std::string& text, const std::string& folder) {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // first load.
    std::ofstream(folder + "/paddleball/settings.ini", std::ios::binary) << text;
    std::vector<double> us;
    for (int i = 0; i < 201; ++i) {
        SettingsFile file;
        std::string said;
        const auto t0 = std::chrono::steady_clock::now();
        const Settings s = load_settings(file, said);
        const auto t1 = std::chrono::steady_clock::now();
        if (!said.empty() || s.music_volume < 0) {
            std::fprintf(stderr, "settings_bench: %s\n", said.c_str());
            std::exit(1);
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

int main() {
    char name[] = "/tmp/paddleball-settings-bench-XXXXXX";
    const std::string folder = mkdtemp(name);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::system(("mkdir -p '" + folder + "/paddleball'").c_str());
    Settings typical;
    typical.music_volume = 7;
    remember_address(typical, "192.168.1.20");
    remember_address(typical, "friend.example");
    const std::string text = settings_text(typical);
    std::string largest = text;
    // Each comment line adds 99 bytes, so the text ends at most 100 bytes short of
    // SETTINGS_MAX_BYTES and never reaches it.
    while (largest.size() + 100 < SETTINGS_MAX_BYTES) {
        largest += "# " + std::string(96, 'x') + "\n";
    }
    const double a = median_us(text, folder), b = median_us(largest, folder);
    std::system(("rm -rf '" + folder + "'").c_str());
    std::printf("%.1f %.1f\n", a, b);
    return 0;
}
