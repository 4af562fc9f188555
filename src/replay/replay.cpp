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

// Moves recordings between a running match and the disk. start_recording, record_tick and
// finish_recording work in that order on one Recorder: the writer of replay_file.h turns ticks
// into bytes in its buffer, write_out empties the buffer to a temporary file, and a null file
// pointer means that nothing is being recorded. The other way, read_replay_file loads and parses a
// recording, and check_replay runs it through the rules and compares the results with what the
// file holds.
static void say(const std::string& line) {
    std::fprintf(stderr, "paddleball: %s\n", line.c_str());
}

static void give_up_recording(Recorder& r, const char* what) {
    say(std::string(tr("nie mogę zapisać nagrania ")) + r.part_path + ": " + what +
        tr("; gram dalej bez nagrywania."));
    // The null pointer is what turns recording off: record_tick and finish_recording return at
    // once when they see it, so the match goes on. The .part file stays on the disk as far as it
    // was written.
    if (r.file) {
        std::fclose(r.file);
        r.file = nullptr;
    }
}

// Whatever is waiting goes to the disk now.
static void write_out(Recorder& r) {
    if (!r.file || r.out.empty()) {
        r.out.clear();
        return;
    }
    // A short write need not set errno, so it is cleared first and EIO is named when no reason was
    // given.
    errno = 0;
    if (std::fwrite(r.out.data(), 1, r.out.size(), r.file) != r.out.size() ||
        std::fflush(r.file) != 0) {
        give_up_recording(r, std::strerror(errno ? errno : EIO));
    }
    // Emptied after a failure too; these bytes are never tried again.
    r.out.clear();
}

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
    // The header goes out at once, so a disk that takes no bytes is noticed before the first tick.
    // write_out may have given up, hence the test of the file in the return.
    write_out(r);
    return r.file != nullptr;
}

void record_tick(Recorder& r, const PlayerInput seen[2], const MatchState& after) {
    if (!r.file) {
        return;
    }
    add_replay_tick(r.writer, seen, after, r.out);
    // The writer adds bytes only when a segment fills, so on the other ticks nothing is written.
    if (!r.out.empty()) {
        write_out(r);
    }
}

void finish_recording(Recorder& r, const MatchState& last, int winner) {
    if (!r.file) {
        return;
    }
    end_replay(r.writer, last, winner, r.out);
    write_out(r);
    // Writing the last blocks can itself fail, and then the file is already closed and the failure
    // said.
    if (!r.file) {
        return;
    }
    // Closed before the rename, because closing can still report a failed write; the final name is
    // given only to a file that closed without error.
    const bool closed = std::fclose(r.file) == 0;
    r.file = nullptr;
    if (!closed || std::rename(r.part_path.c_str(), r.path.c_str()) != 0) {
        say(tr("nie mogę zapisać nagrania ") + r.path + ": " + std::strerror(errno));
    }
}

bool read_replay_file(const std::string& path, Replay& replay, std::string& message) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = tr("nie mogę odczytać nagrania ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A directory can be opened for reading and fails only at the read, so it is caught here and
    // given a clearer message.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        message = path + tr(" to katalog, a nie nagranie");
        return false;
    }
    // Read up to one byte past the cap, whatever the file claims to be.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    ssize_t n = 0;
    while (bytes.size() <= REPLAY_MAX_BYTES && (n = read(fd, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // close may change errno, so the reason for a failed read is kept first.
    const int read_errno = errno;
    close(fd);
    if (n < 0) {
        message = tr("nie mogę odczytać nagrania ") + path + ": " + std::strerror(read_errno);
        return false;
    }
    if (bytes.size() > REPLAY_MAX_BYTES) {
        message = path + tr(" jest za duży na nagranie (ponad 16 MB)");
        return false;
    }
    std::string why;
    switch (parse_replay(std::move(bytes), replay, why)) {
    case ReplayProblem::none:
        return true;
    case ReplayProblem::empty:
        message = tr("nagranie ") + path + tr(" jest puste");
        return false;
    case ReplayProblem::not_a_replay:
        message = path + tr(" nie jest nagraniem gry paddleball");
        return false;
    // For this problem why holds just the number of the file's format, not a sentence.
    case ReplayProblem::later_format:
        message = tr("nagranie ") + path + tr(" pochodzi z nowszej wersji gry (format ") + why +
                  tr(", ta gra zna format ") + std::to_string(REPLAY_FORMAT) + ")";
        return false;
    case ReplayProblem::damaged:
    default:
        message = tr("nagranie ") + path + tr(" jest uszkodzone (") + why + ")";
        return false;
    }
}

static std::string sizes_text(const RuleSizes& z) {
    char text[96];
    std::snprintf(text, sizeof text, tr("piłka %dx%d, paletki %dx%d i %dx%d"), z.ball_w, z.ball_h,
                  z.paddle1_w, z.paddle1_h, z.paddle2_w, z.paddle2_h);
    return text;
}

bool check_replay(const Replay& replay, const RuleSizes& installed, ReplayOutcome& outcome,
                  std::string& message) {
    // The sizes go into play_tick through the images, so the same controls with other sizes could
    // lead to another match.
    if (!(replay.header.sizes == installed)) {
        message = tr("nagranie powstało z obrazkami innej wielkości (") +
                  sizes_text(replay.header.sizes) + tr("; tu: ") + sizes_text(installed) +
                  tr("), więc nie da się go odtworzyć");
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
    PlayerInput in[2]{};
    TickEvents events;
    TickInput input;
    // The input points at in[], which next_replay_tick refills, so it is set up once for the whole
    // loop.
    input.p1 = &in[0];
    input.p2 = &in[1];
    input.silent = &events;
    outcome = ReplayOutcome{};
    const auto disagree = [&](uint32_t tick) {
        message = tr("nagranie nie zgadza się z zasadami tej gry od ticku ") + std::to_string(tick);
        return false;
    };
    while (next_replay_tick(cursor, in)) {
        if (outcome.winner != 0) {
            return disagree(outcome.ticks); // the match was over
        }
        outcome.winner = play_tick(state, images.assets, input);
        ++outcome.ticks;
        uint32_t hash = 0;
        // States are compared only where a segment ends, so the tick reported is the last of the
        // segment in which the difference showed, not the tick where it began.
        if (segment_ended(cursor, hash) && hash != state_hash(state)) {
            return disagree(outcome.ticks);
        }
    }
    outcome.score1 = state.p1.score;
    outcome.score2 = state.p2.score;
    // Only a recording with an end block has a stored result to compare; one that stops earlier
    // passes on its hashes alone.
    if (replay.finished && (outcome.winner != replay.winner || outcome.score1 != replay.score1 ||
                            outcome.score2 != replay.score2)) {
        return disagree(outcome.ticks);
    }
    return true;
}

static std::string score_text(int a, int b) {
    return std::to_string(a) + ":" + std::to_string(b);
}

std::string outcome_text(const ReplayOutcome& o) {
    if (o.winner != 0) {
        return std::string(winner_text(o.winner)) + " " + score_text(o.score1, o.score2);
    }
    return tr("Nagranie kończy się przed końcem meczu, przy wyniku ") +
           score_text(o.score1, o.score2) + ".";
}

std::string unfinished_replay_text(const MatchState& last) {
    return tr("Koniec nagrania: mecz przerwano przy wyniku ") +
           score_text(last.p1.score, last.p2.score) + ".";
}

ReplaySide replay_side_of(const ComputerPlayer* computer, Level level, uint64_t seed) {
    ReplaySide side;
    side.kind = computer ? SideKind::computer : SideKind::person;
    side.level = static_cast<uint8_t>(level);
    // A person's side gets seed 0 and keeps the default learnt counts, while the level is stored
    // for both kinds.
    side.seed = computer ? seed : 0;
    if (computer) {
        side.learnt_misses = static_cast<uint16_t>(computer->learnt.misses);
        side.learnt_flights = static_cast<uint16_t>(computer->learnt.flights);
    }
    return side;
}
