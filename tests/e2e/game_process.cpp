/*
 * Gives the end-to-end tests their world: the game as a child process, the folder it runs in,
 * servers for it to talk to, and ways to hear and see what it did. A test usually fills a
 * MediaDir, starts a GameProcess in it, then reads its exit status, its standard error, the
 * recorded sound or a captured image. The fixture tones and colours written here are the ones the
 * tone and ball finders look for, so the two sides have to change together. The server classes
 * fork a program, poll until it answers or a limit passes, and stop it in their destructors. Paths
 * and programs come from E2E_ environment variables, and a missing one throws.
 */
#include "game_process.h"

#include "xclient.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Throws rather than returning an empty string, so a missing variable fails the test at once
// instead of turning into a path such as "/game-XXXXXX" at the root.
std::string env_or_die(const char* name) {
    const char* v = std::getenv(name);
    if (!v) {
        throw std::runtime_error(std::string("the end-to-end driver did not set ") + name);
    }
    return v;
}

MediaDir::MediaDir() {
    std::string tmpl = env_or_die("E2E_WORK") + "/game-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer.
    path = mkdtemp(&tmpl[0]);
    for (const char* sub : {"sprites", "backgrounds", "music", "sound"}) {
        mkdir((path + "/" + sub).c_str(), 0755);
    }
}

// GameProcess keeps its stderr.txt in this folder, so a MediaDir has to outlive the game started
// in it: declare it first.
MediaDir::~MediaDir() {
    std::system(("rm -rf '" + path + "'").c_str());
}

void MediaDir::put(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    write_file(path + "/" + rel, bytes);
}

void MediaDir::remove(const std::string& rel) const {
    unlink((path + "/" + rel).c_str());
}

// A sine of the given length, with amplitude as a share of full scale; above 1 the samples would
// no longer fit 16 bits. The length is cut to whole samples: 0.05 s at 22050 gives 1102.
static std::vector<int16_t> tone(double hz, double seconds, double amplitude) {
    const int rate = 22050;
    std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] =
            static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * double(i) / rate));
    }
    return out;
}

void put_fixture_media(const MediaDir& dir) {
    write_fixture_media(dir.path);
}

// The folders may exist already, as they do in a MediaDir; mkdir then fails and nothing is lost.
// Among these images the ball alone has pixels with all three channels above 240, which is what
// find_ball searches for, so a new fixture colour must stay clear of that.
void write_fixture_media(const std::string& root) {
    for (const char* sub : {"sprites", "backgrounds", "music", "sound"}) {
        mkdir((root + "/" + sub).c_str(), 0755);
    }
    auto put = [&](const std::string& rel, const std::vector<uint8_t>& bytes) {
        write_file(root + "/" + rel, bytes);
    };
    const Rgb pink{255, 0, 255};
    Image ball = make_image(15, 15, Rgb{255, 255, 255});
    // The four corners are not white, but row 0 and column 0 still hold white pixels, so the ball
    // measures its full 15 by 15 to find_ball.
    for (int c : {0, 14}) {
        ball.at(c, 0) = pink;
        ball.at(c, 14) = pink;
    }
    Image bg = make_image(640, 480, Rgb{0, 128, 0});
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (y < 40 || (x >= 100 && x < 200 && y >= 100 && y < 150)) {
                bg.at(x, y) = pink;
            }
        }
    }
    const ToneFrequencies f;
    put("sprites/ball.bmp", bmp_bytes(ball));
    put("sprites/padle.bmp", bmp_bytes(make_image(20, 80, Rgb{248, 0, 0})));
    put("sprites/padle2.bmp", bmp_bytes(make_image(20, 80, Rgb{0, 0, 248})));
    put("backgrounds/bg.bmp", bmp_bytes(bg));
    put("music/mortal.wav", wav_bytes(tone(f.music, 2.0, 0.5), 22050));
    put("sound/applause.wav", wav_bytes(tone(f.applause, 0.2, 0.9), 22050));
    put("sound/vizi.wav", wav_bytes(tone(f.hit, 0.05, 0.9), 22050));
    // The front end's own: a title of one colour, a tone for each sound.
    Image title = make_image(300, 60, pink);
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 290; ++x) {
            title.at(x, y) = Rgb{248, 248, 0};
        }
    }
    put("sprites/title.bmp", bmp_bytes(title));
    put("sound/menu_move.wav", wav_bytes(tone(f.menu_move, 0.03, 0.9), 22050));
    put("sound/menu_choose.wav", wav_bytes(tone(f.menu_choose, 0.1, 0.9), 22050));
    put("sound/menu_back.wav", wav_bytes(tone(f.menu_back, 0.1, 0.9), 22050));
    put("sound/menu_refuse.wav", wav_bytes(tone(f.menu_refuse, 0.15, 0.9), 22050));
}

// Copies the repository's own media over the folders of the same names, for tests that want the
// real files instead of the fixtures.
void put_game_media(const MediaDir& dir) {
    const std::string repo = env_or_die("E2E_REPO");
    std::system(("cp -r '" + repo + "/sprites' '" + repo + "/backgrounds' '" + repo + "/music' '" +
                 repo + "/sound' '" + dir.path + "/'")
                    .c_str());
}

// Builds the whole environment and argument list before the fork, so that the child has little
// left to do but set up its files and exec. The child starts from the test's environment, changed
// by env_changes; an empty command means the game itself.
GameProcess::GameProcess(const std::string& dir,
                         const std::map<std::string, std::string>& env_changes,
                         const std::vector<std::string>& command) {
    stderr_path = dir + "/stderr.txt";
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const size_t eq = s.find('=');
        env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // Programs in E2E_BIN_DIR come before the system's for whatever the game starts by name.
    // execvpe itself searches the test's own PATH, not this one.
    env["PATH"] = env_or_die("E2E_BIN_DIR") + ":" + env["PATH"];
    for (const auto& [k, v] : env_changes) {
        // An empty value takes the variable out: {"DISPLAY", ""} starts the game with no DISPLAY
        // at all, not with a blank one.
        if (v.empty()) {
            env.erase(k);
        } else {
            env[k] = v;
        }
    }
    std::vector<std::string> strings;
    for (const auto& [k, v] : env) {
        strings.push_back(k + "=" + v);
    }
    // The pointers are taken once strings is complete; a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& s : strings) {
        envp.push_back(&s[0]);
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = command;
    if (args.empty()) {
        args.push_back(env_or_die("E2E_GAME"));
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // a group of its own, so that its box goes with it
        // The game runs inside the media folder, so relative paths such as sprites/ball.bmp lead
        // to the test's files. Status 120 means the folder could not be entered, 121 that the
        // program could not be run.
        if (chdir(dir.c_str()) != 0) {
            _exit(120);
        }
        // Truncated at each start, so a second game in the same folder does not show the messages
        // of the first.
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // _exit, not exit: the child must not run the test program's exit handlers or flush its
        // copied output buffers.
        _exit(121);
    }
}

GameProcess::~GameProcess() {
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Done even when the game has ended by itself, since a process group lasts as long as one
    // member of it does.
    kill(-pid, SIGKILL); // whatever it started, a message box say
}

// Also collects the result, which waitpid hands out just once: the exit code goes to status, or -2
// there and the signal's number in term_signal. A status other than -1 means it has been
// collected, and the child is not asked about again.
bool GameProcess::running() {
    if (status != -1) {
        return false;
    }
    int st;
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
        term_signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        return false;
    }
    return true;
}

// Returns the exit code, -2 for an end by signal, or -1 if the game still runs at the limit. It
// looks every 10 ms, so a limit of 2200 allows 220 sleeps; a limit of 0 looks once without
// waiting.
int GameProcess::wait_exit(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (!running()) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return running() ? -1 : status;
}

// Reads the file afresh at each call, so it also works while the game runs and gives what has been
// written so far.
std::string GameProcess::stderr_text() const {
    std::ifstream in(stderr_path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns once sound is arriving in the file, or after 5 s without any. Sound the test causes
// after that is in the recording, and times in it count from about this moment.
SoundRecorder::SoundRecorder(const std::string& server, int channels) {
    const std::string server_arg = "--server=" + server;
    const std::string channels_arg = "--channels=" + std::to_string(channels);
    std::string tmpl = env_or_die("E2E_WORK") + "/rec-XXXXXX";
    const int fd = mkstemp(&tmpl[0]);
    path = tmpl;
    pid = fork();
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        // execlp stops at the first null, so with no server named the null in that place ends the
        // list early and parec connects to its default server.
        execlp("parec", "parec", "-d", "capture.monitor", "--format=s16le", "--rate=44100",
               channels_arg.c_str(), "--latency-msec=10",
               server.empty() ? static_cast<char*>(nullptr) : server_arg.c_str(),
               static_cast<char*>(nullptr));
        _exit(121);
    }
    close(fd);
    // The recording counts from its first samples: the monitor of the
    // capture sink sends silence too, so bytes in the file say parec is
    // connected and recording (within 5 s, or the test hears nothing).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    struct stat st {};
    while (std::chrono::steady_clock::now() < until &&
           (stat(path.c_str(), &st) != 0 || st.st_size == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SoundRecorder::~SoundRecorder() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    unlink(path.c_str());
}

// Ends the recording and returns its samples as floats from -1 to just under 1, with the channels
// interleaved if there are several. To be called once for each recorder.
std::vector<float> SoundRecorder::stop() {
    // Leaves time for sound still on its way through the server to reach the file before parec is
    // stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Tells the destructor that the recorder has been collected, so that it just removes the file.
    pid = -1;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        int16_t s;
        std::memcpy(&s, &bytes[2 * i], 2);
        pcm[i] = s / 32768.0f;
    }
    return pcm;
}

// Goertzel magnitude of hz over n samples from `from`, as an RMS amplitude.
static double goertzel(const std::vector<float>& pcm, size_t from, size_t n, double hz) {
    // The phase the tone gains per sample. RATE has to match the --rate given to parec, or every
    // frequency looked for would be off by the same factor.
    const double w = 2 * M_PI * hz / SoundRecorder::RATE;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n && i < pcm.size(); ++i) {
        const double s0 = pcm[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared strength, whatever the tone's phase. For a sine of amplitude A it comes to about
    // (n * A / 2) squared, so the line below gives A back: a tone at half of full scale reads
    // about 0.5. Rounding can take it just under zero, hence the max before the root.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(0.0, power)) / double(n); // the tone's amplitude
}

std::vector<size_t> tone_onset_samples(const std::vector<float>& pcm, double hz, double threshold,
                                       double min_gap_s, double hold_s) {
    // A 10 ms window tells apart tones about 100 Hz from each other; nearer ones leak into each
    // other's level.
    const size_t win = 441, hop = 44; // 10 ms windows every 1 ms
    const size_t hold = static_cast<size_t>(hold_s * SoundRecorder::RATE);
    const size_t gap = static_cast<size_t>(min_gap_s * SoundRecorder::RATE);
    std::vector<size_t> onsets;
    size_t last_above = 0;
    bool any = false;
    for (size_t from = 0; from + win + hold <= pcm.size(); from += hop) {
        const size_t end = from + win; // the tone is in the window by then
        // With a hold, the tone must still sound hold_s later, which leaves out clicks and shorter
        // sounds. The loop's limit keeps that second window inside the recording, so one shorter
        // than both together gives no onsets.
        const bool on = goertzel(pcm, from, win, hz) > threshold &&
                        (hold == 0 || goertzel(pcm, from + hold, win, hz) > threshold);
        if (on) {
            // The gap runs from the last window that had the tone, not from the last onset, so one
            // long tone counts once. With min_gap_s at 0.15 the tone must be absent for more than
            // 6615 samples before it can start again.
            if (!any || end - last_above > gap) {
                onsets.push_back(end);
            }
            last_above = end;
            any = true;
        }
    }
    return onsets;
}

std::vector<double> tone_onsets(const std::vector<float>& pcm, double hz, double threshold,
                                double min_gap_s) {
    std::vector<double> out;
    for (size_t s : tone_onset_samples(pcm, hz, threshold, min_gap_s)) {
        out.push_back(double(s) / SoundRecorder::RATE);
    }
    return out;
}

// The tone's amplitude between two times in seconds: 0.3 to 1.0 covers samples 13230 to 44100. An
// end past the recording is cut back to it, and a range left empty gives 0. t0 must not be
// negative, as it becomes an unsigned index.
double tone_level(const std::vector<float>& pcm, double hz, double t0, double t1) {
    const size_t from = static_cast<size_t>(t0 * SoundRecorder::RATE);
    const size_t to = std::min(pcm.size(), static_cast<size_t>(t1 * SoundRecorder::RATE));
    return to > from ? goertzel(pcm, from, to - from, hz) : 0.0;
}

// Takes interleaved stereo and finds hits in the mix of both channels, then gives each a pitch and
// a side. The times are in seconds from the start of the recording.
std::vector<HeardHit> hits_heard(const std::vector<float>& stereo, double threshold) {
    std::vector<float> left, right, mono;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
        right.push_back(stereo[i + 1]);
        mono.push_back((stereo[i] + stereo[i + 1]) / 2);
    }
    const ToneFrequencies tones;
    std::vector<double> onsets;
    // Tries the hit tone and the seven semitones above it; step 7 is the base times about 1.498.
    for (int step = 0; step < 8; ++step) {
        for (double t :
             tone_onsets(mono, tones.hit * std::pow(2.0, step / 12.0), threshold, 0.15)) {
            onsets.push_back(t);
        }
    }
    // The onsets were gathered pitch by pitch, and the merging below compares each with the hit
    // before it, so they must be in order of time.
    std::sort(onsets.begin(), onsets.end());
    std::vector<HeardHit> out;
    for (double t : onsets) {
        // One hit can pass the threshold at two neighbouring semitones. Onsets at 1.000, 1.004 and
        // 1.200 s become two hits, at 1.000 and 1.200.
        if (!out.empty() && t - out.back().at_s < 0.1) {
            continue; // the same hit, found at a neighbouring pitch
        }
        // Its pitch: where a fine sweep over the tone's first 25 ms peaks
        // (a pure tone's peak stands where it is, however short).
        HeardHit h{t, 0, 0};
        double best = 0;
        // An onset is the end of a 10 ms window, so it is at least 0.01 s and t - 0.005 stays
        // positive.
        for (double hz = 950; hz <= 1550; hz += 5) {
            const double here = tone_level(mono, hz, t - 0.005, t + 0.02);
            if (here > best) {
                best = here;
                h.hz = hz;
            }
        }
        const double l = tone_level(left, h.hz, t - 0.005, t + 0.02);
        const double r = tone_level(right, h.hz, t - 0.005, t + 0.02);
        // Above 1 the hit leans left, below 1 right; 100 stands for a right channel with nothing
        // at that pitch.
        h.left_over_right = r > 0 ? l / r : 100;
        out.push_back(h);
    }
    return out;
}

// Compares two lists that may not begin at the same hit: each offset pairs a[i] with b[i +
// offset], and the best count of agreeing pairs wins. If b lacks the first of a's three hits,
// offset -1 pairs a[1] with b[0] and a[2] with b[1], which scores 2.
int hits_in_common(const std::vector<HeardHit>& a, const std::vector<HeardHit>& b, int lowest,
                   int highest) {
    auto left = [](const HeardHit& h) { return h.left_over_right > 1; };
    int best = 0;
    for (int offset = lowest; offset <= highest; ++offset) {
        int same = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = static_cast<long>(i) + offset;
            if (j >= 0 && j < static_cast<long>(b.size())) {
                // Agreeing means within 20 Hz and on the same side. A semitone at 950 Hz is
                // already about 56 Hz wide, so neighbouring pitches do not pass for each other.
                same += std::abs(a[i].hz - b[j].hz) <= 20 && left(a[i]) == left(b[j]);
            }
        }
        best = std::max(best, same);
    }
    return best;
}

// A command for GameProcess. The computer plays both sides, so no keys are needed, and the seed is
// fixed. The extra arguments go last.
std::vector<std::string> arcade_demo(bool plain, const std::vector<std::string>& more) {
    std::vector<std::string> command = {env_or_die("E2E_GAME"),
                                        "--rules",
                                        "arcade",
                                        "--computer",
                                        "both",
                                        "--level",
                                        "master",
                                        "--seed",
                                        "21"};
    if (plain) {
        command.push_back("--plain");
    }
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

// Reads the message boxes recorded in E2E_BOX_DIR. A box leaves files that share a stamp, as in
// text.5, args.5 and locale.5; the text file decides that there was a box, and a missing companion
// reads as empty.
std::vector<BoxRecord> boxes_shown() {
    const std::string dir = env_or_die("E2E_BOX_DIR");
    std::vector<std::string> stamps;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind("text.", 0) == 0) {
                stamps.push_back(n.substr(5));
            }
        }
        closedir(d);
    }
    // readdir promises no order. The stamps are compared as text, so "10" would come before "9".
    std::sort(stamps.begin(), stamps.end());
    auto slurp = [&](const std::string& name) {
        std::ifstream in(dir + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<BoxRecord> out;
    for (const std::string& s : stamps) {
        out.push_back(BoxRecord{slurp("text." + s), slurp("args." + s), slurp("locale." + s)});
    }
    return out;
}

// The record folder is shared between tests, so clear it before starting a game whose boxes are to
// be counted. The * stands outside the quotes for the shell to expand.
void forget_boxes() {
    std::system(("rm -f '" + env_or_die("E2E_BOX_DIR") + "'/*").c_str());
}

// The top left of the box around the white pixels, or -1, -1 if there are none. That point itself
// need not be white, and other white areas in the image would widen the box.
Spot find_ball(const Image& img) {
    Spot s{-1, -1};
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            const Rgb& p = img.at(x, y);
            if (p.r > 240 && p.g > 240 && p.b > 240) {
                // x is the smallest over all rows, while y is fixed by the first row with white in
                // it. For the fixture ball at 30, 230 the first row gives x 31, its corner not
                // being white, and the next row brings it down to 30.
                if (s.x < 0 || x < s.x) {
                    s.x = x;
                }
                if (s.y < 0) {
                    s.y = y;
                }
            }
        }
    }
    return s;
}

// -noreset keeps the server from starting over when its last client leaves, so a test may connect,
// disconnect and connect again.
OwnXServer::OwnXServer(const std::string& screen)
    : OwnXServer("Xvfb", {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"}) {}

// The server takes the first display number free and writes it to the
// pipe once it listens (-displayfd): no search for a free lock file, which
// races between tests started together.
OwnXServer::OwnXServer(const char* program, const std::vector<std::string>& arguments) {
    // The server inherits the writing end across the exec and is told its descriptor number as
    // text. If there is no pipe, display stays empty, which is how a test learns that it has no
    // server.
    int told[2];
    if (pipe(told) != 0) {
        return;
    }
    std::vector<std::string> args = {program, "-displayfd", std::to_string(told[1])};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        close(told[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(program, argv.data());
        _exit(121);
    }
    // The parent's copy of the writing end must go, or a server that died at once would never show
    // as the end of the pipe and the read would wait out its full time.
    close(told[1]);
    std::string number;
    pollfd p{told[0], POLLIN, 0};
    char c = 0;
    // A few seconds for the server to start; a line ends its answer.
    while (poll(&p, 1, 8000) > 0 && read(told[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(told[0]);
    // "42" becomes ":42". No answer, whether from a timeout or an early exit, leaves display
    // empty.
    display = number.empty() ? "" : ":" + number;
}

// Xephyr's arguments for monitors: one -screen each, after an -origin for
// one placed elsewhere than right of the one before.
static std::vector<std::string> nested_screens(const std::vector<std::string>& monitors) {
    std::vector<std::string> args = {"+xinerama", "-ac", "-noreset", "-nolisten", "tcp"};
    for (const std::string& m : monitors) {
        // "800x600@0,600" becomes -origin 0,600 -screen 800x600. Without an @ the substr below
        // takes the whole string as the size.
        const size_t at = m.find('@');
        if (at != std::string::npos) {
            args.push_back("-origin");
            args.push_back(m.substr(at + 1));
        }
        args.push_back("-screen");
        args.push_back(m.substr(0, at));
    }
    return args;
}

ManagedDesktop::ManagedDesktop(const std::string& screen) : server(screen) {
    start_manager();
}

ManagedDesktop::ManagedDesktop(const std::vector<std::string>& monitors)
    : server("Xephyr", nested_screens(monitors)) {
    start_manager();
}

// Needs the server's display, so both constructors set up the server first. It waits up to about 4
// s for the manager and then carries on either way.
void ManagedDesktop::start_manager() {
    wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", server.display.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(121);
    }
    // openbox is ready once it has named itself on the root window.
    XClient x(server.display);
    // False creates the atom if it is not there yet; asking before openbox has named it would
    // otherwise give None, and the loop would query that.
    const Atom check = XInternAtom(x.dpy, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200; ++i) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(x.dpy, DefaultRootWindow(x.dpy), check, 0, 1, False, XA_WINDOW, &type,
                           &format, &n, &after, &data);
        // Xlib can allocate a buffer even for an empty property, so it is freed on each round and
        // n alone decides.
        if (data) {
            XFree(data);
        }
        if (n == 1) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The manager goes first, while its display still exists; the server member ends after this body.
ManagedDesktop::~ManagedDesktop() {
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
}

// Waits for the server to be really gone before returning. The pid is then -1, so a test can end
// the server early and the destructor finds nothing left to do.
void OwnXServer::end() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

OwnXServer::~OwnXServer() {
    end();
}

// The front of a command line, to be followed by the program that is to run as that user. The
// group has the user's name except for nobody, whose group is nogroup. The test needs the right to
// change user for it to work.
std::vector<std::string> as_user(const std::string& user) {
    return {"setpriv", "--reuid=" + user, "--regid=" + (user == "nobody" ? "nogroup" : user),
            "--clear-groups"};
}

OwnSoundServer::OwnSoundServer(const std::string& as) : user(as) {
    std::string tmpl = env_or_die("E2E_WORK") + "/pulse-XXXXXX";
    runtime_dir = mkdtemp(&tmpl[0]);
    chmod(runtime_dir.c_str(), 0700);
    if (!user.empty()) {
        // Before start(), since a server running as that user has to create its socket in this
        // folder.
        std::system(("chown '" + user + "' '" + runtime_dir + "'").c_str());
    }
    address = "unix:" + runtime_dir + "/pulse/native";
    start();
}

int OwnSoundServer::pactl(const std::string& args) const {
    const std::string cmd = "pactl --server=" + address + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

bool OwnSoundServer::answers() {
    return pactl("info") == 0;
}

// Can be called again after crash(): the folder and so the address stay the same, and clients can
// find the new server where the old one was. It waits for an answer through some 100 tries, 50 ms
// apart.
void OwnSoundServer::start(bool with_sink) {
    pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<std::string> args;
        // setpriv and its options go first and pulseaudio follows as the program it runs. HOME
        // moves too, so that the server does not look into the home of the test's user.
        if (!user.empty()) {
            args = as_user(user);
            setenv("HOME", runtime_dir.c_str(), 1);
        }
        for (const char* a :
             {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes"}) {
            args.push_back(a);
        }
        // Under another user the server would refuse the test's own clients, whose user differs
        // from its own, hence the anonymous access.
        args.push_back(user.empty() ? "--load=module-native-protocol-unix"
                                    : "--load=module-native-protocol-unix auth-anonymous=1");
        if (with_sink) {
            args.push_back("--load=module-null-sink sink_name=capture rate=44100 norewinds=1");
        }
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(121);
    }
    for (int i = 0; i < 100 && !answers(); ++i) {
        usleep(50 * 1000);
    }
    if (with_sink) {
        // Streams that name no sink then play into capture, whose monitor is what SoundRecorder
        // records.
        pactl("set-default-sink capture");
    }
}

void OwnSoundServer::load_sink() {
    pactl("load-module module-null-sink sink_name=capture rate=44100 norewinds=1");
    pactl("set-default-sink capture");
}

// Given by name, this unloads all modules of that kind, whichever call loaded them.
void OwnSoundServer::unload_sink() {
    pactl("unload-module module-null-sink");
}

// Ends every stream while the server stays up. pactl lists their numbers; pacmd, which does the
// killing, finds its server through the runtime folder, not an address.
void OwnSoundServer::kill_streams() {
    const std::string cmd = "pactl --server=" + address +
                            " list short sink-inputs | cut -f1 | while read n; do "
                            "XDG_RUNTIME_DIR='" +
                            runtime_dir + "' pacmd kill-sink-input $n; done >/dev/null 2>&1";
    std::system(cmd.c_str());
}

std::vector<std::string> OwnSoundServer::stream_properties() const {
    return sink_inputs(address);
}

// One string for each playing stream, cut from pactl's listing at the "Sink Input #" headers; what
// comes before the first header is dropped. Lines longer than the buffer arrive in pieces and join
// up again.
std::vector<std::string> sink_inputs(const std::string& server) {
    std::vector<std::string> out;
    const std::string server_arg = server.empty() ? "" : " --server=" + server;
    FILE* p = popen(("pactl" + server_arg + " list sink-inputs 2>/dev/null").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
        const std::string text = line;
        if (text.rfind("Sink Input #", 0) == 0) {
            out.emplace_back();
        }
        if (!out.empty()) {
            out.back() += text;
        }
    }
    if (p) {
        pclose(p);
    }
    return out;
}

int cue_latency_frames(const std::string& server) {
    const std::string key = "paddleball.latency_frames = \"";
    for (const std::string& s : sink_inputs(server)) {
        const size_t at = s.find(key);
        if (s.find("media.name = \"paddleball\"\n") != std::string::npos &&
            at != std::string::npos) {
            // atoi stops at the closing quote, so latency_frames = "512" gives 512. The function's
            // 0 means that no stream of that name carried the property.
            return std::atoi(s.c_str() + at + key.size());
        }
    }
    return 0;
}

void OwnSoundServer::kill_stream(const std::string& media_name) {
    for (const std::string& s : stream_properties()) {
        // The closing quote and line end make the match exact, so a longer name that merely starts
        // with media_name does not count.
        if (s.find("media.name = \"" + media_name + "\"\n") == std::string::npos) {
            continue;
        }
        // The header's fixed part is 12 characters: "Sink Input #7" gives "7".
        const std::string number = s.substr(12, s.find('\n') - 12);
        std::system(("XDG_RUNTIME_DIR='" + runtime_dir + "' pacmd kill-sink-input " + number +
                     " >/dev/null 2>&1")
                        .c_str());
    }
}

// SIGKILL gives the server no chance to say goodbye to its clients. The runtime folder stays for a
// later start().
void OwnSoundServer::crash() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A program of the PipeWire stack in its runtime folder, quiet.
static pid_t start_in(const std::string& runtime_dir, const std::vector<std::string>& command) {
    // Returns right after the fork, so callers that depend on the program poll for its socket or
    // its answer.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
        setenv("HOME", runtime_dir.c_str(), 1);
        // Keeps the program on this folder's bus and away from the one of the desktop the tests
        // run on.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime_dir + "/bus").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<std::string> args = command;
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(121);
    }
    return pid;
}

// Takes the pid by reference and sets it to -1, so a program already ended is not signalled again
// by a destructor.
static void end(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// The order matters: the bus first, then pipewire, then the session manager and the PulseAudio
// side that connect to it. Each socket file is awaited for about 2 s, and the setup goes on even
// if it has not appeared.
OwnPipeWire::OwnPipeWire() {
    std::string tmpl = env_or_die("E2E_WORK") + "/pipewire-XXXXXX";
    runtime_dir = mkdtemp(&tmpl[0]);
    chmod(runtime_dir.c_str(), 0700);
    address = "unix:" + runtime_dir + "/pulse/native";
    bus = start_in(runtime_dir, {"dbus-daemon", "--session", "--nofork",
                                 "--address=unix:path=" + runtime_dir + "/bus"});
    for (int i = 0; i < 100 && access((runtime_dir + "/bus").c_str(), F_OK) != 0; ++i) {
        usleep(20 * 1000);
    }
    server = start_in(runtime_dir, {"pipewire"});
    for (int i = 0; i < 100 && access((runtime_dir + "/pipewire-0").c_str(), F_OK) != 0; ++i) {
        usleep(20 * 1000);
    }
    session = start_in(runtime_dir, {"wireplumber"});
    start_pulse();
}

bool OwnPipeWire::answers() const {
    return std::system(("pactl --server=" + address + " info >/dev/null 2>&1").c_str()) == 0;
}

// Separate from the constructor so that a test can bring this part back after crash_pulse() while
// the rest runs on. Each start loads the capture sink again.
void OwnPipeWire::start_pulse() {
    pulse = start_in(runtime_dir, {"pipewire-pulse"});
    for (int i = 0; i < 100 && !answers(); ++i) {
        usleep(50 * 1000);
    }
    std::system(("pactl --server=" + address +
                 " load-module module-null-sink sink_name=capture rate=44100 >/dev/null 2>&1")
                    .c_str());
}

void OwnPipeWire::crash_pulse() {
    end(pulse);
}

std::vector<std::string> OwnPipeWire::stream_names() const {
    std::vector<std::string> names;
    FILE* p = popen(("pactl --server=" + address + " list sink-inputs 2>/dev/null").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
        const std::string text = line;
        const size_t at = text.find("media.name = \"");
        if (at != std::string::npos) {
            // 14 is the length of the searched text up to and including the opening quote. The
            // name runs to the last quote on the line, so quotes inside it are kept.
            const size_t from = at + 14;
            names.push_back(text.substr(from, text.rfind('"') - from));
        }
    }
    if (p) {
        pclose(p);
    }
    return names;
}

// Ended in the reverse of the order they were started in, and the folder goes once nothing runs in
// it.
OwnPipeWire::~OwnPipeWire() {
    end(pulse);
    end(session);
    end(server);
    end(bus);
    std::system(("rm -rf '" + runtime_dir + "'").c_str());
}

OwnNotifications::OwnNotifications(const std::string& display) {
    std::string tmpl = env_or_die("E2E_WORK") + "/notifications-XXXXXX";
    runtime_dir = mkdtemp(&tmpl[0]);
    chmod(runtime_dir.c_str(), 0700);
    address = "unix:path=" + runtime_dir + "/bus";
    log = runtime_dir + "/notify.log";
    bus = start_in(runtime_dir, {"dbus-daemon", "--session", "--nofork", "--address=" + address});
    for (int i = 0; i < 100 && access((runtime_dir + "/bus").c_str(), F_OK) != 0; ++i) {
        usleep(20 * 1000);
    }
    server = start_in(runtime_dir, {"env", "DISPLAY=" + display, "dunst"});
    // exec puts dbus-monitor in the shell's place, so the stored pid is the monitor's own and
    // end() stops it, not just a shell around it.
    monitor = start_in(runtime_dir, {"sh", "-c",
                                     "exec dbus-monitor --session \"interface='org.freedesktop."
                                     "Notifications',member='Notify'\" >'" +
                                         log + "'"});
    // Asks the bus whether anyone holds the notification name; the reply contains "true" once the
    // daemon has taken it.
    const std::string owned = "DBUS_SESSION_BUS_ADDRESS='" + address +
                              "' dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                              "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                              "string:org.freedesktop.Notifications 2>/dev/null | grep -q true";
    // Tries for about 5 s. If the name is never taken, up stays false, which a test can check.
    for (int i = 0; i < 100 && !up; ++i) {
        up = std::system(owned.c_str()) == 0;
        if (!up) {
            usleep(50 * 1000);
        }
    }
}

OwnNotifications::~OwnNotifications() {
    end(monitor);
    end(server);
    end(bus);
    std::system(("rm -rf '" + runtime_dir + "'").c_str());
}

// The monitor's log as it stands now, so a test waiting for a notification has to call again.
std::string OwnNotifications::noted() const {
    std::ifstream f(log);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

OwnSoundServer::~OwnSoundServer() {
    // A test may have crashed the server already; pid is then -1 and the folder alone is left to
    // remove.
    if (pid > 0) {
        crash();
    }
    std::system(("rm -rf '" + runtime_dir + "'").c_str());
}
