// The built game as a child process, in a working directory of its own,
// with the environment the test gives it. Killed by its id if still
// running when the test ends.
#pragma once

#include "../sleep_ms.h"
#include "media_writer.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

std::string env_or_die(const char* name);

// A fresh working directory with the four media folders.
struct MediaDir {
    std::string path;
    MediaDir();
    ~MediaDir();
    void put(const std::string& rel, const std::vector<uint8_t>& bytes) const;
    void remove(const std::string& rel) const;
};

// Simple media whose every pixel and sound is easy to find: a white ball
// with pink corners, a red and a blue paddle, a green field with pink where
// the grey fill must show, and pure tones for the sounds.
struct ToneFrequencies {
    double music = 300, applause = 1500, hit = 1000;
    // The menu's: the lit item moved, Enter, Escape, a refusal.
    double menu_move = 2400, menu_choose = 1900, menu_back = 700, menu_refuse = 450;
};
void put_fixture_media(const MediaDir& dir);
void write_fixture_media(const std::string& root);
void put_game_media(const MediaDir& dir); // the repository's own

struct GameProcess {
    pid_t pid = -1;
    int status = -1;
    int term_signal = 0; // the signal that ended it, when status is -2
    std::string stderr_path;
    // Runs the game, or the program given with its arguments.
    GameProcess(const std::string& dir, const std::map<std::string, std::string>& env_changes = {},
                const std::vector<std::string>& command = {});
    ~GameProcess();
    // Exit status, -2 if it was ended by a signal, -1 if still running after timeout_ms.
    int wait_exit(int timeout_ms);
    bool running();
    std::string stderr_text() const;
};

// Records what the sound server plays, from now until stop().
// PipeWire, the sound server most desktops now run, as a desktop starts
// it: a session D-Bus, the server, its session manager (WirePlumber, which
// links streams to sinks) and its PulseAudio service, which the game
// speaks to; one null sink, "capture", to play into. All private to the
// record, in a runtime folder of its own.
struct OwnPipeWire {
    std::string runtime_dir, address;
    pid_t bus = -1, server = -1, session = -1, pulse = -1;
    OwnPipeWire();
    ~OwnPipeWire();
    OwnPipeWire(const OwnPipeWire&) = delete;
    OwnPipeWire& operator=(const OwnPipeWire&) = delete;
    bool answers() const;
    // The PulseAudio service killed, or started again (with its sink).
    void crash_pulse();
    void start_pulse();
    // The media names of the streams playing.
    std::vector<std::string> stream_names() const;
};

// A desktop's notification server for one X display: a session D-Bus of
// its own, dunst on it, and dbus-monitor noting every Notify call made on
// the bus in a file. A game given `address` as DBUS_SESSION_BUS_ADDRESS
// shows its notes there.
struct OwnNotifications {
    std::string runtime_dir, address, log;
    pid_t bus = -1, server = -1, monitor = -1;
    bool up = false; // dunst holds the notifications' name on the bus
    explicit OwnNotifications(const std::string& display);
    ~OwnNotifications();
    OwnNotifications(const OwnNotifications&) = delete;
    OwnNotifications& operator=(const OwnNotifications&) = delete;
    std::string noted() const; // what dbus-monitor wrote of the Notify calls
};

// The command that runs what follows it as `user` (its own group, no
// other), for a game played as an ordinary user.
std::vector<std::string> as_user(const std::string& user);

struct SoundRecorder {
    static const int RATE = 44100;
    pid_t pid = -1;
    std::string path;
    // From the sound server the tests share, or from the one at server;
    // in stereo with channels 2 (stop() then gives left and right in turn).
    explicit SoundRecorder(const std::string& server = "", int channels = 1);
    ~SoundRecorder();
    std::vector<float> stop();
};

// Where a tone at hz starts in a recording at SoundRecorder::RATE: sample
// indices, 1 ms apart at best. With hold_s, the tone must still sound that
// much later, so the click at the start of another sound does not count.
std::vector<size_t> tone_onset_samples(const std::vector<float>& pcm, double hz, double threshold,
                                       double min_gap_s, double hold_s = 0);
// The same as times in seconds from the start of the recording.
std::vector<double> tone_onsets(const std::vector<float>& pcm, double hz, double threshold,
                                double min_gap_s);
// RMS level of a tone at hz within [t0, t1).
double tone_level(const std::vector<float>& pcm, double hz, double t0, double t1);

// A hit heard in a stereo recording (left and right in turn): when, at
// what pitch, and how much louder on the left than on the right; the
// fixture's hit tone (1000 Hz, 50 ms) at any of the arcade's eight
// pitches, a semitone apart.
struct HeardHit {
    double at_s, hz, left_over_right;
};
std::vector<HeardHit> hits_heard(const std::vector<float>& stereo, double threshold);
// How many hits of `a` are heard in `b` at the same pitch (within 20 Hz)
// and from the same side, at the offset of `b` against `a`, from `lowest`
// to `highest` hits, where most are: two recordings started apart.
int hits_in_common(const std::vector<HeardHit>& a, const std::vector<HeardHit>& b, int lowest,
                   int highest);

// The game's command of an arcade demo at master, the same rallies every
// time (seed 21), with --plain when asked and the options after.
std::vector<std::string> arcade_demo(bool plain, const std::vector<std::string>& more = {});

// Where the fixture's white ball is: the smallest x and y of its white
// pixels, or (-1, -1). Its corners are pink, so this is its top-left corner.
struct Spot {
    int x, y;
};
Spot find_ball(const Image& img);

// What the message box has been handed, one entry per box shown.
struct BoxRecord {
    std::string text, args, locale;
};
std::vector<BoxRecord> boxes_shown();
void forget_boxes();

// An X server of the test's own on a free display, with the screen size
// given, that the test can end under a running game.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;
    explicit OwnXServer(const std::string& screen = "1024x768x24");
    // Another X server program with its own arguments after the display,
    // Xephyr say, nested in the test's X server.
    OwnXServer(const char* program, const std::vector<std::string>& arguments);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    void end();
};

// openbox managing an X server of the test's own: one screen of that size,
// or several monitors side by side (Xephyr with Xinerama, each "WxH", and
// "WxH@X,Y" for one placed elsewhere on the X screen).
struct ManagedDesktop {
    OwnXServer server;
    pid_t wm = -1;
    explicit ManagedDesktop(const std::string& screen = "1024x768x24");
    explicit ManagedDesktop(const std::vector<std::string>& monitors);
    ~ManagedDesktop();
    ManagedDesktop(const ManagedDesktop&) = delete;
    ManagedDesktop& operator=(const ManagedDesktop&) = delete;

  private:
    void start_manager();
};

// A sound server of the test's own, with a null sink as the shared one has,
// that the test can kill and start again in the same place, and whose sink
// and streams it can take away.
struct OwnSoundServer {
    std::string runtime_dir, address;
    std::string user; // runs as this user, and takes anyone's connection; empty: as the tests
    pid_t pid = -1;
    explicit OwnSoundServer(const std::string& as_user = "");
    ~OwnSoundServer();
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;
    int pactl(const std::string& args) const; // pactl with these arguments, on this server
    bool answers();
    void start(bool with_sink = true);
    void load_sink();
    void unload_sink();
    void kill_streams(); // what a volume control's "kill" does to every stream playing
    void kill_stream(const std::string& media_name); // the same to that one alone
    // Every playing stream's properties ("key = "value"" lines), one text each.
    std::vector<std::string> stream_properties() const;
    void crash();
};

// Every playing stream's properties on the sound server at server (the one
// the tests share when empty), as pactl lists them: one text each.
std::vector<std::string> sink_inputs(const std::string& server = "");
// The cues' stream's latency as the game has learnt it so far (in frames),
// 0 while it has no stream there.
int cue_latency_frames(const std::string& server = "");
