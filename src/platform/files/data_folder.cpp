// The XDG folders: $XDG_DATA_HOME (or $XDG_STATE_HOME) when it is set to an
// absolute path (the rules say a relative one is to be ignored), else
// ~/.local/share (or ~/.local/state).
#include "data_folder.h"

#include "atomic_file.h"
#include "translation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Works out where the game's files go and returns paths as strings, an empty one meaning failure
// with the reason in `why`. Each public call starts at xdg_home, adds the game's own subfolder
// and, where something is to be written, has make_folders create the way there. Nothing is cached,
// so the environment is read again on each call. The state file calls then hand the joined path to
// the bounded read or the atomic write.
static std::string xdg_home(const char* variable, const char* under_home) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && home[0] == '/' ? std::string(home) + under_home : std::string();
}

// Each missing folder on the way, made as the rules ask: 0700.
static bool make_folders(const std::string& path, std::string& why) {
    // The search starts at 1 to step over the root slash. For "/a/b" it makes "/a", then finds no
    // further slash, so substr takes the whole path, makes "/a/b" and returns.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // A folder already there is the usual case and keeps the mode it has.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

std::string replay_folder(std::string& why) {
    const std::string home = xdg_home("XDG_DATA_HOME", "/.local/share");
    if (home.empty()) {
        why = tr("nie wiem, gdzie jest katalog domowy");
        return "";
    }
    return home + "/paddleball/replays";
}

std::string new_replay_path(std::string& why) {
    const std::string folder = replay_folder(why);
    // The empty test comes first, so make_folders never gets an empty path; whichever step fails
    // has filled `why`.
    if (folder.empty() || !make_folders(folder, why)) {
        return "";
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string path = folder + "/" + stamp + ".replay";
    // A name counts as taken if its ".part" twin exists too. Numbering starts at 2 because the
    // plain stamp is the first: stamp.replay, stamp-2.replay, stamp-3.replay.
    for (int n = 2; access(path.c_str(), F_OK) == 0 || access((path + ".part").c_str(), F_OK) == 0;
         ++n) {
        path = folder + "/" + stamp + "-" + std::to_string(n) + ".replay";
    }
    return path;
}

static std::string game_folder(const char* variable, const char* under_home, bool make,
                               std::string& why) {
    const std::string home = xdg_home(variable, under_home);
    if (home.empty()) {
        why = tr("nie wiem, gdzie jest katalog domowy");
        return "";
    }
    const std::string folder = home + "/paddleball";
    // Without `make` the path returned may not exist yet.
    if (make && !make_folders(folder, why)) {
        return "";
    }
    return folder;
}

std::string game_state_folder(bool make, std::string& why) {
    return game_folder("XDG_STATE_HOME", "/.local/state", make, why);
}

std::string game_config_folder(bool make, std::string& why) {
    return game_folder("XDG_CONFIG_HOME", "/.config", make, why);
}

bool read_state_file(const std::string& name, size_t max_bytes, std::string& text) {
    std::string why;
    // A read makes no folder, and its reason is dropped: the caller learns only false.
    const std::string folder = game_state_folder(false, why);
    return !folder.empty() && read_small_file(folder + "/" + name, max_bytes, text);
}

bool write_state_file(const std::string& name, const std::string& text, std::string& why) {
    const std::string folder = game_state_folder(true, why);
    return !folder.empty() && write_file_atomically(folder + "/" + name, text, why);
}
