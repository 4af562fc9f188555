// What the unit tests share: the real library started without a display,
// media made in memory, and a recorder in place of the sound cues.
#pragma once

#include "cues.h"
#include "game.h"

#include <functional>
#include <string>
#include <vector>

// Starts the library once per test binary (SYSTEM_NONE, 16-bit colour).
void start_library_without_display();

// A whole file's bytes; empty if it can't be read.
std::vector<uint8_t> read_file(const std::string& path);

// Media built in memory: a 15x15 ball, paddles 20x80 unless told otherwise,
// a 640x480 background, the 800x600 back buffer and three distinct samples.
struct Fixture {
    GameAssets assets{};
    explicit Fixture(int paddle_w = 20, int paddle_h = 80);
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
};

// Points the library's screen at a 640x480 memory bitmap for one test.
struct MemoryScreen {
    BITMAP* saved;
    MemoryScreen();
    ~MemoryScreen();
    MemoryScreen(const MemoryScreen&) = delete;
    MemoryScreen& operator=(const MemoryScreen&) = delete;
};

// Gives one image of the fixture another size, in its own colour.
void resize_image(BITMAP*& image, int w, int h);

void release_all_keys();

// An arcade match in play: the ball at (x, y) flying (dx, dy), after
// `rally` touches since the serve.
MatchState arcade_in_play(int x, int y, int dx, int dy, int rally);

// Each call the match makes of the cue module, with the state as it stood
// at the moment of the call: that tells in which step the call came.
enum class Cue { music, point, hit, pause };

struct CueEvent {
    Cue cue;
    CueVoice voice; // what a point or a hit said of the match
    MatchState state;
};

struct CueLog {
    const MatchState* watched = nullptr;
    std::vector<CueEvent> events;
    std::function<void()> during_pause; // what happens while the rules rest
    std::vector<Cue> cues() const;
};

extern CueLog cue_log;

// The seven media files in the order the game loads them, each with the
// text that ends the game when it can't be had. The back buffer comes first.
struct MediaAsset {
    const char* path;
    const char* text;
};
extern const char* const BUFFER_TEXT;
extern const MediaAsset MEDIA_ASSETS[7];

// In a child: loads the assets as the game does and exits with 42 if all
// of them loaded (a failure ends the child through the game's own exit).
[[noreturn]] void load_assets_and_stop();

// The cues of a whole match with both serve keys held from tick 0 on, as the
// real rules give them with 20x80 paddles and a 15x15 ball: (tick, cue).
struct TimedCue {
    int tick;
    Cue cue;
};
std::vector<TimedCue> match_with_serve_keys_held(int& winner);

// A scratch working directory with the four media folders: the test runs in
// it and is back where it was, with the folder gone, when this ends.
struct WorkingMediaDir {
    std::string saved_cwd;
    std::string dir;
    WorkingMediaDir();
    ~WorkingMediaDir();
    WorkingMediaDir(const WorkingMediaDir&) = delete;
    WorkingMediaDir& operator=(const WorkingMediaDir&) = delete;
    void add(const char* path); // a small valid image or sound, by the ending
};

// A state folder of the test's own, as $XDG_STATE_HOME, gone when this ends.
struct StateFolder {
    std::string path;
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    std::string file(const char* name) const { return path + "/state/paddleball/" + name; }
};

// Runs body in a forked child and gives back its exit status and what it
// wrote to standard error.
struct ChildResult {
    int exit_status; // -1 if it did not exit normally
    std::string err;
};
ChildResult run_in_child(void (*body)());
