// Recordings on disk: written as the match goes, read and checked whole
// before they are played.
#include "replay.h"

#include "arcade.h"
#include "translation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void say(const std::string& line) {
    std::fprintf(stderr, "paddleball: %s\n", line.c_str());
}

// Closing the file and setting r.file to null is what turns recording off: record_tick and
// finish_recording return at once on a null file, so the match plays on and the player is told
// only once. Also called when the file never opened, hence the test before fclose. The .part file
// stays on the disk with what had reached it.
static void give_up_recording(Recorder& r, const char* what) {
    // TRANSLATORS: the recording's path, then the system's reason.
    say(fill(tr("nie mogę zapisać nagrania %s: %s; gram dalej bez nagrywania."),
             r.part_path.c_str(), what));
    if (r.file) {
        std::fclose(r.file);
        r.file = nullptr;
    }
}

// Whatever is waiting goes to the disk now.
static void write_out(Recorder& r) {
    // With recording off, the waiting bytes are dropped so that they do not pile up.
    if (!r.file || r.out.empty()) {
        r.out.clear();
        return;
    }
    // Cleared first so that an old error is not reported as this one's reason; a short write that
    // sets no errno is reported as EIO.
    errno = 0;
    if (std::fwrite(r.out.data(), 1, r.out.size(), r.file) != r.out.size() ||
        std::fflush(r.file) != 0) {
        give_up_recording(r, std::strerror(errno ? errno : EIO));
    }
    r.out.clear();
}

// The header is written out at once, so a full or unwritable disk shows before the first tick.
// Everything goes to path.part; the file gets its own name only in finish_recording.
bool start_recording(Recorder& r, const std::string& path, const ReplayHeader& header) {
    r = Recorder{};
    r.path = path;
    r.part_path = path + ".part";
    r.file = std::fopen(r.part_path.c_str(), "wb");
    if (!r.file) {
        give_up_recording(r, std::strerror(errno));
        return false;
    }
    start_replay(r.writer, header, r.out);
    write_out(r);
    // write_out may have given up on the header, which leaves the file null although it opened.
    return r.file != nullptr;
}

void record_tick(Recorder& r, const PlayerInput seen[2], const MatchState& after) {
    if (!r.file) {
        return;
    }
    add_replay_tick(r.writer, seen, after, r.out);
    if (!r.out.empty()) {
        // Each write is flushed, so a match cut short still leaves what was written so far in the
        // .part file.
        write_out(r);
    }
}

// The order matters: the ending is added and written, the file closed, and only then renamed. A
// recording whose ending could not be written therefore never takes the final name.
void finish_recording(Recorder& r, const MatchState& last, int winner) {
    if (!r.file) {
        return;
    }
    end_replay(r.writer, last, winner, r.out);
    write_out(r);
    if (!r.file) {
        return;
    }
    // fclose can still report a failed write, so its result counts. The stream is gone even when
    // it fails, so the pointer is cleared either way.
    const bool closed = std::fclose(r.file) == 0;
    r.file = nullptr;
    // A failed close skips the rename, and errno then holds the close's reason; otherwise it holds
    // the rename's.
    if (!closed || std::rename(r.part_path.c_str(), r.path.c_str()) != 0) {
        // TRANSLATORS: the recording's path, then the system's reason.
        say(fill(tr("nie mogę zapisać nagrania %s: %s"), r.path.c_str(), std::strerror(errno)));
    }
}

bool read_replay_file(const std::string& path, Replay& replay, std::string& message) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = fill(tr("nie mogę odczytać nagrania %s: %s"), path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Opening a directory for reading succeeds on Linux and only the read fails, so it is caught
    // here for a clearer message.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        message = fill(tr("%s to katalog, a nie nagranie"), path.c_str());
        return false;
    }
    // Read up to one byte past the cap, whatever the file claims to be.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    ssize_t n = 0;
    // The size is tested before each read, so the vector passes the cap by at most one chunk
    // (65536 bytes), even for an endless source. A negative n after the loop means a read failed;
    // 0 means the end was reached.
    while (bytes.size() <= REPLAY_MAX_BYTES && (n = read(fd, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // Kept now because close may overwrite errno before the message is made.
    const int read_errno = errno;
    close(fd);
    if (n < 0) {
        message =
            fill(tr("nie mogę odczytać nagrania %s: %s"), path.c_str(), std::strerror(read_errno));
        return false;
    }
    if (bytes.size() > REPLAY_MAX_BYTES) {
        message = fill(tr("%s jest za duży na nagranie (ponad 16 MB)"), path.c_str());
        return false;
    }
    std::string why;
    switch (parse_replay(std::move(bytes), replay, why)) {
    case ReplayProblem::none:
        return true;
    case ReplayProblem::empty:
        message = fill(tr("nagranie %s jest puste"), path.c_str());
        return false;
    case ReplayProblem::not_a_replay:
        message = fill(tr("%s nie jest nagraniem gry paddleball"), path.c_str());
        return false;
    case ReplayProblem::later_format:
        // TRANSLATORS: the recording's path, its format's number, this game's.
        message = fill(tr("nagranie %s pochodzi z nowszej wersji gry (format %s, ta gra zna "
                          "format %d)"),
                       path.c_str(), why.c_str(), static_cast<int>(REPLAY_FORMAT));
        return false;
    case ReplayProblem::damaged:
    default:
        // TRANSLATORS: the recording's path, then what is wrong with it.
        message = fill(tr("nagranie %s jest uszkodzone (%s)"), path.c_str(), why.c_str());
        return false;
    }
}

static std::string sizes_text(const RuleSizes& z) {
    // TRANSLATORS: the pictures' sizes in pixels, width x height.
    return fill(tr("piłka %dx%d, paletki %dx%d i %dx%d"), z.ball_w, z.ball_h, z.paddle1_w,
                z.paddle1_h, z.paddle2_w, z.paddle2_h);
}

// Plays the whole recording again without drawing it, and compares the state's hash at each
// segment's end and, for a finished match, the winner and score. An unfinished recording can pass
// too, with outcome.winner left at 0.
bool check_replay(const Replay& replay, const RuleSizes& installed, ReplayOutcome& outcome,
                  std::string& message) {
    if (!(replay.header.sizes == installed)) {
        // TRANSLATORS: the recording's pictures' sizes, then this game's.
        message = fill(tr("nagranie powstało z obrazkami innej wielkości (%s; tu: %s), więc "
                          "nie da się go odtworzyć"),
                       sizes_text(replay.header.sizes).c_str(), sizes_text(installed).c_str());
        return false;
    }
    if (replay.header.rules == Rules::arcade && !arcade_accepts(installed)) {
        message = arcade_refusal(installed);
        return false;
    }
    const SizeOnlyImages images(installed);
    MatchState state{};
    init_match(state, replay.header.rules);
    ReplayCursor cursor;
    start_cursor(cursor, replay);
    // `input` points into this array, so each next_replay_tick that fills it gives play_tick the
    // new inputs with nothing else to set.
    PlayerInput in[2]{};
    TickEvents events;
    TickInput input;
    input.p1 = &in[0];
    input.p2 = &in[1];
    input.silent = &events;
    outcome = ReplayOutcome{};
    const auto disagree = [&](uint32_t tick) {
        // TRANSLATORS: a tick is a hundredth of a second of the match.
        message = fill(tr("nagranie nie zgadza się z zasadami tej gry od ticku %u"),
                       static_cast<unsigned>(tick));
        return false;
    };
    while (next_replay_tick(cursor, in)) {
        // A tick after the winning one is a disagreement: if tick 5000 wins and the recording
        // holds a 5001st, the message names 5000, as the extra tick is not yet counted.
        if (outcome.winner != 0) {
            return disagree(outcome.ticks); // the match was over
        }
        outcome.winner = play_tick(state, images.assets, input);
        // Counted before the hash is compared, so the tick named is the segment's last, not the
        // one where play parted: a difference born at tick 250 in a segment ending at 300 is
        // reported as 300.
        ++outcome.ticks;
        uint32_t hash = 0;
        if (segment_ended(cursor, hash) && hash != state_hash(state)) {
            return disagree(outcome.ticks);
        }
    }
    outcome.score1 = state.p1.score;
    outcome.score2 = state.p2.score;
    if (replay.finished && (outcome.winner != replay.winner || outcome.score1 != replay.score1 ||
                            outcome.score2 != replay.score2)) {
        return disagree(outcome.ticks);
    }
    return true;
}

std::string outcome_text(const ReplayOutcome& o) {
    if (o.winner != 0) {
        // TRANSLATORS: a recording's end: the winner's line ("Wygrał gracz
        // 1!"), then the score, the left player's first.
        return fill(tr("%s %d:%d"), winner_text(o.winner), o.score1, o.score2);
    }
    return fill(tr("Nagranie kończy się przed końcem meczu, przy wyniku %d:%d."), o.score1,
                o.score2);
}

std::string unfinished_replay_text(const MatchState& last) {
    return fill(tr("Koniec nagrania: mecz przerwano przy wyniku %d:%d."), last.p1.score,
                last.p2.score);
}

// A null `computer` means a person played this side; the seed is then stored as 0 whatever the
// caller passed, while the level is stored for both kinds.
ReplaySide replay_side_of(const ComputerPlayer* computer, Level level, uint64_t seed) {
    ReplaySide side;
    side.kind = computer ? SideKind::computer : SideKind::person;
    side.level = static_cast<uint8_t>(level);
    side.seed = computer ? seed : 0;
    if (computer) {
        side.learnt_misses = static_cast<uint16_t>(computer->learnt.misses);
        side.learnt_flights = static_cast<uint16_t>(computer->learnt.flights);
        side.learnt_reach = computer->learnt.reach;
    }
    return side;
}
