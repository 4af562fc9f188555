#include "support.h"

#include <fstream>
#include <iterator>

#include "assets.h"
#include "cues.h"
#include "masked_copy.h"
#include "match.h"
#include "media_writer.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void start_library_without_display() {
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        // Must come before any create_bitmap or makecol, since both go by the current colour
        // depth.
        set_color_depth(16);
        started = true;
    }
}

Fixture::Fixture(int paddle_w, int paddle_h) {
    start_library_without_display();
    assets.buffer = create_bitmap(800, 600);
    speed_up_masked_copies_into(assets.buffer);
    assets.ball = create_bitmap(15, 15);
    assets.paddle1 = create_bitmap(paddle_w, paddle_h);
    assets.paddle2 = create_bitmap(paddle_w, paddle_h);
    assets.background = create_bitmap(640, 480);
    // Each image gets one flat colour of its own, so a pixel of the buffer tells which image was
    // drawn there.
    clear_to_color(assets.ball, makecol(255, 255, 255));
    clear_to_color(assets.paddle1, makecol(200, 0, 0));
    clear_to_color(assets.paddle2, makecol(0, 0, 200));
    clear_to_color(assets.background, makecol(0, 100, 0));
    assets.music = create_sample(16, 0, 22050, 100);
    assets.applause = create_sample(16, 0, 22050, 100);
    assets.hit = create_sample(16, 0, 22050, 100);
    release_all_keys();
    // Also drops the watched pointer and the pause hook, which may refer to locals of a test that
    // is over.
    cue_log = CueLog{};
}

Fixture::~Fixture() {
    destroy_bitmap(assets.buffer);
    destroy_bitmap(assets.ball);
    destroy_bitmap(assets.paddle1);
    destroy_bitmap(assets.paddle2);
    destroy_bitmap(assets.background);
    destroy_sample(assets.music);
    destroy_sample(assets.applause);
    destroy_sample(assets.hit);
    release_all_keys();
}

// Keeps the old pointer before replacing it. The library must have been started already. The
// yellow is none of the Fixture's colours, so untouched screen shows.
MemoryScreen::MemoryScreen() : saved(screen) {
    screen = create_bitmap(640, 480);
    clear_to_color(screen, makecol(255, 255, 0));
}

MemoryScreen::~MemoryScreen() {
    destroy_bitmap(screen);
    screen = saved;
}

// Takes the pointer by reference so that the asset itself changes and the Fixture later frees the
// new bitmap. The colour is read before the old one is destroyed.
void resize_image(BITMAP*& image, int w, int h) {
    const int colour = getpixel(image, 0, 0);
    destroy_bitmap(image);
    image = create_bitmap(w, h);
    clear_to_color(image, colour);
}

// init_match runs first and the fields are set over it. The rally is kept in 8 bits, so 256 would
// become 0.
MatchState arcade_in_play(int x, int y, int dx, int dy, int rally) {
    MatchState s{};
    init_match(s, Rules::arcade);
    s.p1_serving = false;
    s.ball = Ball{x, y, dx, dy};
    s.rally = static_cast<uint8_t>(rally);
    return s;
}

void release_all_keys() {
    for (int i = 0; i < KEY_MAX; ++i) {
        key[i] = 0;
    }
}

CueLog cue_log;

std::vector<Cue> CueLog::cues() const {
    std::vector<Cue> out;
    for (const CueEvent& e : events) {
        out.push_back(e.cue);
    }
    return out;
}

static void record(Cue cue, CueVoice voice = {}) {
    // With no match watched, the event carries a zeroed state.
    cue_log.events.push_back(
        CueEvent{cue, voice, cue_log.watched ? *cue_log.watched : MatchState{}});
}

// The recorder that stands in for the cue module in the unit tests.
void play_music_cue(const GameAssets&) {
    record(Cue::music);
}
void play_point_cue(const GameAssets&, CueVoice voice) {
    record(Cue::point, voice);
}
void play_hit_cue(const GameAssets&, CueVoice voice) {
    record(Cue::hit, voice);
}

// The front end's sounds under its keys are not followed here.
void play_menu_cue(SAMPLE*) {}
void stop_menu_cue(SAMPLE*) {}

void pause_after_point() {
    // Logged before the hook runs, so the hook already finds the pause in the log. No time is
    // waited.
    record(Cue::pause);
    if (cue_log.during_pause) {
        cue_log.during_pause();
    }
}

ChildResult run_in_child(void (*body)()) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {-1, "pipe failed"};
    }
    // Empties the stdio buffers, otherwise the child would inherit unwritten text and could print
    // it a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        body();
        _exit(99); // the body was expected not to return
    }
    // The parent's copy of the write end has to go, or the read below would never see the end of
    // the pipe.
    close(fds[1]);
    std::string err;
    char buf[512];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would block, and the parent
    // would wait for it forever.
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        err.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

const char* const BUFFER_TEXT = "Nie mogę utworzyć bufora !";
const MediaAsset MEDIA_ASSETS[7] = {
    {"sprites/ball.bmp", "nie mogę załadować obrazka Ball!"},
    {"sprites/padle.bmp", "nie mogę załadować obrazka Player !"},
    {"sprites/padle2.bmp", "nie mogę załadować obrazka Player 2 !"},
    {"backgrounds/bg.bmp", "nie mogę załadować obrazka Background!"},
    {"music/mortal.wav", "nie mogę załadować dzwieku Mortal !"},
    {"sound/applause.wav", "nie mogę załadować dzwieku Applause !"},
    {"sound/vizi.wav", "nie mogę załadować dzwieku Vizi !"},
};

void load_assets_and_stop() {
    start_library_without_display();
    GameAssets assets{};
    load_assets(assets);
    _exit(42);
}

std::vector<TimedCue> match_with_serve_keys_held(int& winner) {
    Fixture f; // 20x80 paddles, a 15x15 ball, as in the fixture media
    MatchState s{};
    init_match(s);
    cue_log.watched = &s;
    play_tick(s, f.assets); // a tick before the keys: the ball comes level
    // Forgets the cues of that first tick but keeps the watched state, so tick 0 is the first with
    // the keys held.
    cue_log.events.clear();
    key[KEY_F] = key[KEY_SPACE] = 1;
    std::vector<TimedCue> out;
    winner = 0;
    // The bound ends a match that nobody wins; winner then stays 0.
    for (int tick = 0; winner == 0 && tick < 100000; ++tick) {
        // One tick can give several cues, and all those added since this mark get the same tick
        // number.
        const size_t before = cue_log.events.size();
        winner = play_tick(s, f.assets);
        for (size_t i = before; i < cue_log.events.size(); ++i) {
            out.push_back(TimedCue{tick, cue_log.events[i].cue});
        }
    }
    release_all_keys();
    return out;
}

WorkingMediaDir::WorkingMediaDir() {
    char cwd[4096];
    saved_cwd = getcwd(cwd, sizeof cwd);
    char tmpl[] = "/tmp/paddleball-media-XXXXXX";
    dir = mkdtemp(tmpl);
    for (const char* sub : {"sprites", "backgrounds", "music", "sound"}) {
        mkdir((dir + "/" + sub).c_str(), 0755);
    }
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

WorkingMediaDir::~WorkingMediaDir() {
    // Leaves the folder before it is removed, so the process is not left in a deleted directory.
    EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

StateFolder::StateFolder() {
    char name[] = "/tmp/paddleball-state-XXXXXX";
    path = mkdtemp(name);
    // Names a subfolder that is not made here, so the code under test starts without one.
    setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
}

StateFolder::~StateFolder() {
    unsetenv("XDG_STATE_HOME");
    std::system(("rm -rf '" + path + "'").c_str());
}

// The path is relative to the scratch folder, which the constructor made current. Any ending but
// .bmp gives 100 silent samples.
void WorkingMediaDir::add(const char* path) {
    const std::string p = path;
    if (p.size() > 4 && p.substr(p.size() - 4) == ".bmp") {
        ASSERT_TRUE(write_file(p, bmp_bytes(make_image(15, 15, Rgb{10, 20, 30}))));
    } else {
        ASSERT_TRUE(write_file(p, wav_bytes(std::vector<int16_t>(100, 0), 22050)));
    }
}
