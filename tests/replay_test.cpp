// Recordings: what the rules read, written and read back, gives the same
// match tick for tick; a damaged file is refused, never misread.
#include "arcade.h"
#include "replay.h"
#include "replay_file.h"
#include "support.h"

#include <algorithm>
#include <allegro.h>
#include <array>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

static bool same(const MatchState& a, const MatchState& b) {
    return state_hash(a) == state_hash(b) && a.p1.y == b.p1.y && a.p2.y == b.p2.y &&
           a.ball.x == b.ball.x && a.ball.y == b.ball.y && a.ball.dx == b.ball.dx &&
           a.ball.dy == b.ball.dy && a.p1.score == b.p1.score && a.p2.score == b.p2.score &&
           a.p1_serving == b.p1_serving && a.p2_serving == b.p2_serving;
}

// A match played from given controls (or from the keys, where a side has
// none), recorded as it goes: the states after each tick and the file.
struct Played {
    std::vector<MatchState> states;
    std::vector<uint8_t> file;
    int winner = 0;
};

static ReplayHeader header_for(const GameAssets& assets, Rules rules = Rules::classic) {
    ReplayHeader h;
    h.game_version = "test";
    h.sizes = rule_sizes(assets);
    h.rules = rules;
    return h;
}

using Schedule = std::vector<std::array<PlayerInput, 2>>;

static Played play_and_record(const GameAssets& assets, const Schedule& schedule, bool finish,
                              Rules rules = Rules::classic) {
    Played p;
    ReplayWriter writer;
    start_replay(writer, header_for(assets, rules), p.file);
    MatchState s{};
    init_match(s, rules);
    for (size_t t = 0; t < schedule.size() && p.winner == 0; ++t) {
        PlayerInput seen[2]{};
        TickEvents events;
        TickInput input;
        input.p1 = &schedule[t][0];
        input.p2 = &schedule[t][1];
        input.silent = &events;
        input.seen = seen;
        p.winner = play_tick(s, assets, input);
        add_replay_tick(writer, seen, s, p.file);
        p.states.push_back(s);
    }
    if (finish) {
        end_replay(writer, s, p.winner, p.file);
    }
    return p;
}

// The recording played back through the rules, the states after each tick.
static std::vector<MatchState> play_back(const GameAssets& assets, const Replay& replay) {
    std::vector<MatchState> out;
    MatchState s{};
    init_match(s, replay.header.rules);
    ReplayCursor cursor;
    start_cursor(cursor, replay);
    PlayerInput in[2];
    TickEvents events;
    TickInput input;
    input.p1 = &in[0];
    input.p2 = &in[1];
    input.silent = &events;
    while (next_replay_tick(cursor, in)) {
        play_tick(s, assets, input);
        out.push_back(s);
    }
    return out;
}

static Schedule random_schedule(std::mt19937& random, size_t ticks) {
    Schedule out;
    std::array<PlayerInput, 2> now{};
    while (out.size() < ticks) {
        const int player = static_cast<int>(random() % 2);
        const unsigned c = random() % 8;
        now[player] = PlayerInput{(c & 4) != 0, (c & 2) != 0, (c & 1) != 0};
        // Runs from a tick to over a segment, so changes fall on every
        // kind of boundary.
        const size_t run = random() % 4 == 0 ? random() % 700 : random() % 20;
        for (size_t i = 0; i <= run && out.size() < ticks; ++i) {
            out.push_back(now);
        }
    }
    return out;
}

TEST(Replay, RandomSchedulesPlayBackToTheSameStateEveryTick) {
    Fixture f;
    std::mt19937 random(22);
    for (int round = 0; round < 1000; ++round) {
        const size_t ticks = 1 + random() % (round % 10 == 0 ? 6000 : 1200);
        const Schedule schedule = random_schedule(random, ticks);
        const bool finish = random() % 3 != 0; // else left as a crash leaves it
        const Played played = play_and_record(f.assets, schedule, finish);
        Replay replay;
        std::string why;
        ASSERT_EQ(parse_replay(played.file, replay, why), ReplayProblem::none)
            << "round " << round << ": " << why;
        std::vector<MatchState> back = play_back(f.assets, replay);
        // Unfinished, it plays its whole segments.
        const size_t whole =
            finish ? played.states.size()
                   : played.states.size() / REPLAY_SEGMENT_TICKS * REPLAY_SEGMENT_TICKS;
        ASSERT_EQ(back.size(), whole) << "round " << round;
        for (size_t t = 0; t < back.size(); ++t) {
            ASSERT_TRUE(same(back[t], played.states[t])) << "round " << round << " tick " << t;
        }
        ReplayOutcome outcome;
        ASSERT_TRUE(check_replay(replay, rule_sizes(f.assets), outcome, why)) << why;
        EXPECT_EQ(outcome.ticks, whole);
    }
}

TEST(Replay, AWonMatchPlaysBackToTheSameWinnerAtTheSameTick) {
    Fixture f;
    // Both serve keys held: points come one after the other until a winner.
    Schedule held(100000, {PlayerInput{false, false, true}, PlayerInput{false, false, true}});
    const Played played = play_and_record(f.assets, held, true);
    ASSERT_NE(played.winner, 0);
    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(played.file, replay, why), ReplayProblem::none) << why;
    EXPECT_TRUE(replay.finished);
    EXPECT_EQ(replay.winner, played.winner);
    ReplayOutcome outcome;
    ASSERT_TRUE(check_replay(replay, rule_sizes(f.assets), outcome, why)) << why;
    EXPECT_EQ(outcome.winner, played.winner);
    EXPECT_EQ(outcome.ticks, played.states.size());
    EXPECT_EQ(outcome.score1, played.states.back().p1.score);
    EXPECT_EQ(outcome.score2, played.states.back().p2.score);
    std::printf("a won match of %zu ticks: %zu bytes\n", played.states.size(), played.file.size());
}

// Two people at the keyboard: the rules read each key at the moment they
// look at it, and a serve key pressed during the pause after a point serves
// in that very tick. The recording keeps what those reads returned.
TEST(Replay, KeysReadDuringThePauseAfterAPointAreRecorded) {
    Fixture f;
    struct Press {
        int tick;
        int key;
        bool down;
    };
    // Player 1 serves at once and player 2's paddle goes out of the ball's
    // way; in the pause after the point player 2 presses Space and player 1
    // S, and both are read in that tick.
    const Press presses[] = {{0, KEY_F, true},      {3, KEY_F, false},  {40, KEY_DOWN, true},
                             {90, KEY_DOWN, false}, {150, KEY_W, true}, {400, KEY_W, false}};
    int pauses = 0;
    cue_log.during_pause = [&] {
        if (++pauses == 1) {
            key[KEY_SPACE] = 1; // pressed while the rules rest
            key[KEY_S] = 1;
        }
    };
    Played played;
    ReplayWriter writer;
    start_replay(writer, header_for(f.assets), played.file);
    MatchState s{};
    init_match(s);
    int point_tick = -1;
    bool served_in_the_point_tick = false;
    for (int t = 0; t < 3000; ++t) {
        for (const Press& p : presses) {
            if (p.tick == t) {
                key[p.key] = p.down ? 1 : 0;
            }
        }
        PlayerInput seen[2]{};
        TickInput input;
        input.seen = seen;
        const int before = pauses;
        play_tick(s, f.assets, input);
        if (pauses == 1 && before == 0) {
            point_tick = t;
            served_in_the_point_tick = !s.p2_serving && s.ball.dx != 0;
            EXPECT_TRUE(seen[1].serve) << "Space, pressed in the pause, was read after it";
            EXPECT_TRUE(seen[0].down) << "and so was S";
        }
        if (t == point_tick + 5) {
            key[KEY_SPACE] = 0;
            key[KEY_S] = 0;
        }
        add_replay_tick(writer, seen, s, played.file);
        played.states.push_back(s);
    }
    end_replay(writer, s, 0, played.file);
    release_all_keys();
    cue_log.during_pause = nullptr;
    ASSERT_GE(point_tick, 0) << "a point was scored";
    EXPECT_TRUE(served_in_the_point_tick);

    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(played.file, replay, why), ReplayProblem::none) << why;
    const std::vector<MatchState> back = play_back(f.assets, replay);
    ASSERT_EQ(back.size(), played.states.size());
    for (size_t t = 0; t < back.size(); ++t) {
        ASSERT_TRUE(same(back[t], played.states[t])) << "tick " << t;
    }
}

// A small recording with changes in every segment.
static std::vector<uint8_t> sample_recording(const GameAssets& assets, bool finish) {
    std::mt19937 random(5);
    return play_and_record(assets, random_schedule(random, 1300), finish).file;
}

TEST(Replay, EveryCutAndEveryBitFlipIsRefusedOrPlaysOnlyWholeSegments) {
    Fixture f;
    const std::vector<uint8_t> file = sample_recording(f.assets, true);
    std::string why;
    Replay whole;
    ASSERT_EQ(parse_replay(file, whole, why), ReplayProblem::none);
    // Cut anywhere: refused, or (at a block's end) a recording that stops
    // there and still agrees with the rules.
    int played_cuts = 0;
    for (size_t n = 0; n < file.size(); ++n) {
        Replay r;
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        const ReplayProblem p = parse_replay(cut, r, why);
        if (p == ReplayProblem::none) {
            ++played_cuts;
            EXPECT_FALSE(r.finished) << n;
            ReplayOutcome o;
            EXPECT_TRUE(check_replay(r, rule_sizes(f.assets), o, why)) << n << ": " << why;
        } else {
            EXPECT_EQ(p, n == 0  ? ReplayProblem::empty
                         : n < 5 ? ReplayProblem::not_a_replay
                                 : ReplayProblem::damaged)
                << "cut at " << n;
        }
    }
    EXPECT_EQ(played_cuts, 4) << "after the header and after each of the three segments";
    // Any one bit flipped: never taken for a good recording.
    for (size_t n = 0; n < file.size(); ++n) {
        for (int bit : {0, 3, 7}) {
            std::vector<uint8_t> flipped = file;
            flipped[n] ^= static_cast<uint8_t>(1 << bit);
            Replay r;
            EXPECT_NE(parse_replay(flipped, r, why), ReplayProblem::none)
                << "byte " << n << " bit " << bit;
        }
    }
}

TEST(Replay, OtherFilesAreNamedForWhatTheyAre) {
    Fixture f;
    std::vector<uint8_t> later = sample_recording(f.assets, true);
    later[4] = REPLAY_FORMAT + 1;
    const std::vector<uint8_t> bmp = read_file(REPO_DIR "/sprites/ball.bmp");
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        ReplayProblem problem;
    };
    const Row rows[] = {
        {"empty", {}, ReplayProblem::empty},
        {"a picture", bmp, ReplayProblem::not_a_replay},
        {"three bytes", {'P', 'B', 'R'}, ReplayProblem::not_a_replay},
        {"a later format", later, ReplayProblem::later_format},
        {"only the magic and the format", {'P', 'B', 'R', 'P', 1}, ReplayProblem::damaged},
        {"format 0", {'P', 'B', 'R', 'P', 0, 0, 0}, ReplayProblem::damaged},
    };
    for (const Row& row : rows) {
        Replay r;
        std::string why;
        EXPECT_EQ(parse_replay(row.bytes, r, why), row.problem) << row.name;
    }
}

// A header made by hand closed as the game closes one: the CRC-32 of its
// bytes after them.
static void append_crc(std::vector<uint8_t>& header) {
    const uint32_t crc = crc32_of(header.data(), header.size());
    for (int i = 0; i < 4; ++i) {
        header.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
}

// What auto started from is kept in the header; a recording made before the
// header held it (format 1, the same header less those bytes) still plays.
TEST(Replay, TheHeaderSaysWhatAutoStartedFromAndAnOlderHeaderStillReads) {
    Fixture f;
    std::mt19937 random(3);
    const Schedule schedule = random_schedule(random, 1200);
    ReplayHeader h = header_for(f.assets);
    h.sides[1] = ReplaySide{SideKind::computer, 3, 77, 12, 140};
    std::vector<uint8_t> file;
    ReplayWriter writer;
    start_replay(writer, h, file);
    const size_t v2_header = file.size();
    const Played played = play_and_record(f.assets, schedule, true);
    // The same header size whatever it holds: the match's blocks follow it.
    file.insert(file.end(), played.file.begin() + static_cast<long>(v2_header), played.file.end());

    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(file, replay, why), ReplayProblem::none) << why;
    EXPECT_EQ(replay.header.sides[1].learnt_misses, 12);
    EXPECT_EQ(replay.header.sides[1].learnt_flights, 140);
    EXPECT_EQ(replay.header.sides[1].seed, 77u);
    EXPECT_EQ(replay.header.sides[0].learnt_flights, 0);

    // Format 1: no learnt bytes after each side's seed.
    std::vector<uint8_t> v1(file.begin(), file.begin() + static_cast<long>(v2_header) - 4);
    const size_t sides_at = v2_header - 4 - 2 * 14;
    v1.erase(v1.begin() + static_cast<long>(sides_at + 14 + 10),
             v1.begin() + static_cast<long>(sides_at + 14 + 14));
    v1.erase(v1.begin() + static_cast<long>(sides_at + 10),
             v1.begin() + static_cast<long>(sides_at + 14));
    v1[4] = 1;
    append_crc(v1);
    v1.insert(v1.end(), file.begin() + static_cast<long>(v2_header), file.end());
    Replay old;
    ASSERT_EQ(parse_replay(v1, old, why), ReplayProblem::none) << why;
    EXPECT_EQ(old.header.sides[1].seed, 77u);
    EXPECT_EQ(old.header.sides[1].learnt_flights, 0);
    EXPECT_EQ(old.ticks, replay.ticks);
    EXPECT_TRUE(play_back(f.assets, old).size() == played.states.size());

    // More misses than flights is no header the game writes.
    h.sides[1].learnt_misses = 141;
    std::vector<uint8_t> wrong;
    start_replay(writer, h, wrong);
    EXPECT_EQ(parse_replay(wrong, old, why), ReplayProblem::damaged);
}

// An arcade match's recording names its rules (a header longer by a byte
// and by what auto knew of each side's reach, in a format of its own) and
// plays back by them; a classic one is written as
// before there were other rules; a rules byte the game does not know, or
// arcade rules with pictures they cannot play, are refused.
TEST(Replay, TheRulesOfTheMatchAreInItsHeader) {
    Fixture f;
    std::mt19937 random(8);
    const Schedule schedule = random_schedule(random, 3000);
    const Played classic = play_and_record(f.assets, schedule, true);
    const Played arcade = play_and_record(f.assets, schedule, true, Rules::arcade);
    EXPECT_EQ(classic.file[4], 2) << "the classic format, as before";
    EXPECT_EQ(arcade.file[4], 4);
    std::vector<uint8_t> header;
    ReplayWriter writer;
    start_replay(writer, header_for(f.assets), header);
    std::vector<uint8_t> arcade_header;
    start_replay(writer, header_for(f.assets, Rules::arcade), arcade_header);
    EXPECT_EQ(arcade_header.size(), header.size() + 1 + 2 * (3 + 3 * REACH_SPEEDS));

    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(arcade.file, replay, why), ReplayProblem::none) << why;
    EXPECT_EQ(replay.header.rules, Rules::arcade);
    const std::vector<MatchState> back = play_back(f.assets, replay);
    ASSERT_EQ(back.size(), arcade.states.size());
    for (size_t t = 0; t < back.size(); ++t) {
        ASSERT_TRUE(same(back[t], arcade.states[t]) && back[t].rally == arcade.states[t].rally)
            << "tick " << t;
    }
    ReplayOutcome o;
    EXPECT_TRUE(check_replay(replay, rule_sizes(f.assets), o, why)) << why;
    // Made by hand (the game makes no such match) with paddles too narrow.
    Fixture narrow(ARCADE_CEILING_SPEED - 1, 80);
    Replay too_narrow;
    ASSERT_EQ(parse_replay(play_and_record(narrow.assets, schedule, true, Rules::arcade).file,
                           too_narrow, why),
              ReplayProblem::none);
    EXPECT_FALSE(check_replay(too_narrow, rule_sizes(narrow.assets), o, why));
    EXPECT_NE(why.find("szerokich"), std::string::npos) << why;
    Replay classic_replay;
    ASSERT_EQ(parse_replay(classic.file, classic_replay, why), ReplayProblem::none) << why;
    EXPECT_EQ(classic_replay.header.rules, Rules::classic);
    EXPECT_FALSE(same(play_back(f.assets, classic_replay).back(), arcade.states.back()))
        << "the schedule plays another match by the other rules";

    // A rules byte of no known rules, its checksum made right.
    std::vector<uint8_t> unknown = arcade_header;
    unknown[header.size() - 4] = 7;
    const uint32_t crc = crc32_of(unknown.data(), unknown.size() - 4);
    for (int i = 0; i < 4; ++i) {
        unknown[unknown.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    EXPECT_EQ(parse_replay(unknown, replay, why), ReplayProblem::damaged);
    EXPECT_EQ(why, "nieznane reguły gry");
}

TEST(Replay, ARecordingOfOtherPicturesOrOtherRulesIsNotPlayed) {
    Fixture f;
    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(sample_recording(f.assets, true), replay, why), ReplayProblem::none);
    RuleSizes other = rule_sizes(f.assets);
    other.paddle2_h = 100;
    ReplayOutcome o;
    EXPECT_FALSE(check_replay(replay, other, o, why));
    EXPECT_NE(why.find("20x100"), std::string::npos) << why;

    // A recording whose states part from what the rules give at tick 700:
    // the check names the end of that segment.
    std::mt19937 random(5);
    const Schedule schedule = random_schedule(random, 1300);
    std::vector<uint8_t> file;
    ReplayWriter writer;
    start_replay(writer, header_for(f.assets), file);
    MatchState s{};
    init_match(s);
    for (size_t t = 0; t < schedule.size(); ++t) {
        PlayerInput seen[2]{};
        TickEvents events;
        TickInput input;
        input.p1 = &schedule[t][0];
        input.p2 = &schedule[t][1];
        input.seen = seen;
        input.silent = &events;
        play_tick(s, f.assets, input);
        if (t == 700) {
            s.p2.score += 1; // the recording's rules were other
        }
        add_replay_tick(writer, seen, s, file);
    }
    end_replay(writer, s, 0, file);
    ASSERT_EQ(parse_replay(file, replay, why), ReplayProblem::none);
    EXPECT_FALSE(check_replay(replay, rule_sizes(f.assets), o, why));
    EXPECT_NE(why.find("ticku 1000"), std::string::npos) << why;
}

TEST(Replay, FilesThatAreNoRecordingAreSaidInOneLine) {
    Fixture f;
    const std::string dir = "/tmp/paddleball-replay-test-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    const std::string big = dir + "/big.replay";
    FILE* bf = std::fopen(big.c_str(), "wb");
    ASSERT_NE(bf, nullptr);
    ASSERT_EQ(ftruncate(fileno(bf), 17 << 20), 0); // sparse: no 17 MB of disk
    std::fclose(bf);
    struct Row {
        const char* name;
        std::string path;
        const char* says;
    };
    const Row rows[] = {
        {"missing", dir + "/none.replay", "nie mogę odczytać nagrania"},
        {"a folder", dir, "to katalog"},
        {"enormous", big, "za duży"},
        {"endless", "/dev/zero", "za duży"},
    };
    for (const Row& row : rows) {
        Replay r;
        std::string message;
        EXPECT_FALSE(read_replay_file(row.path, r, message)) << row.name;
        EXPECT_NE(message.find(row.says), std::string::npos) << row.name << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
    system(("rm -rf " + dir).c_str());
}

// The disk fills up halfway through (here: a file size limit): the game
// says so once and plays on.
static void record_onto_a_full_disk() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    Fixture f;
    const std::string path = "/tmp/paddleball-full-" + std::to_string(getpid()) + ".replay";
    Recorder r;
    if (!start_recording(r, path, header_for(f.assets))) {
        _exit(3);
    }
    std::mt19937 random(1);
    const Schedule schedule = random_schedule(random, 20000);
    MatchState s{};
    init_match(s);
    for (const auto& tick : schedule) {
        TickEvents events;
        TickInput input;
        input.p1 = &tick[0];
        input.p2 = &tick[1];
        input.silent = &events;
        play_tick(s, f.assets, input);
        record_tick(r, tick.data(), s);
    }
    finish_recording(r, s, 0);
    unlink(r.part_path.c_str());
    unlink(path.c_str());
    _exit(0);
}

TEST(Replay, ARecordingThatCannotBeWrittenIsSaidOnceAndPlayGoesOn) {
    const ChildResult full = run_in_child(record_onto_a_full_disk);
    EXPECT_EQ(full.exit_status, 0) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_NE(full.err.find("nie mogę zapisać nagrania"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("gram dalej"), std::string::npos) << full.err;

    Fixture f;
    Recorder r;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start_recording(r, "/nonexistent-folder/a.replay", header_for(f.assets)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent-folder/a.replay.part"), std::string::npos) << said;
    MatchState s{};
    init_match(s);
    const PlayerInput none[2]{};
    record_tick(r, none, s); // nothing happens, nothing is said again
    finish_recording(r, s, 0);
}

// By the arcade rules the header also says how far auto knew each side to
// reach (format 4); a recording of format 3, without it, still reads and
// plays the same.
TEST(Replay, AnArcadeHeaderKeepsTheReachAutoStartedFromAndFormatThreeStillReads) {
    Fixture f;
    std::mt19937 random(5);
    const Schedule schedule = random_schedule(random, 1500);
    const Played played = play_and_record(f.assets, schedule, true, Rules::arcade);
    ReplayHeader h = header_for(f.assets, Rules::arcade);
    h.sides[1] = ReplaySide{SideKind::computer, 3, 77, 12, 140};
    learn_flight(h.sides[1].learnt_reach, 11, 150, true);
    learn_reaction(h.sides[1].learnt_reach, 17);
    std::vector<uint8_t> file;
    ReplayWriter writer;
    start_replay(writer, h, file);
    std::vector<uint8_t> plain;
    start_replay(writer, header_for(f.assets, Rules::arcade), plain);
    ASSERT_EQ(file.size(), plain.size());
    const size_t header_bytes = file.size();
    file.insert(file.end(), played.file.begin() + static_cast<long>(header_bytes),
                played.file.end());
    Replay replay;
    std::string why;
    ASSERT_EQ(parse_replay(file, replay, why), ReplayProblem::none) << why;
    const ReachLearnt& r = replay.header.sides[1].learnt_reach;
    EXPECT_EQ(r.reach_px[11 - REACH_FIRST_SPEED], 150);
    EXPECT_EQ(r.flights[11 - REACH_FIRST_SPEED], 1);
    EXPECT_EQ(r.reaction_tenths, 170);
    EXPECT_EQ(r.reactions, 1);
    EXPECT_TRUE(reach_is_empty(replay.header.sides[0].learnt_reach));
    EXPECT_EQ(replay.header.sides[1].learnt_flights, 140);

    // Format 3: the same header less the reach, its checksum made again.
    const size_t reach_bytes = 2 * (3 + 3 * REACH_SPEEDS);
    std::vector<uint8_t> v3(file.begin(), file.begin() + static_cast<long>(header_bytes - 4));
    v3.resize(v3.size() - reach_bytes);
    v3[4] = 3;
    append_crc(v3);
    v3.insert(v3.end(), file.begin() + static_cast<long>(header_bytes), file.end());
    Replay old;
    ASSERT_EQ(parse_replay(v3, old, why), ReplayProblem::none) << why;
    EXPECT_EQ(old.header.rules, Rules::arcade);
    EXPECT_TRUE(reach_is_empty(old.header.sides[1].learnt_reach));
    EXPECT_EQ(old.header.sides[1].learnt_flights, 140);
    ReplayOutcome o;
    EXPECT_TRUE(check_replay(old, rule_sizes(f.assets), o, why)) << why;
    EXPECT_EQ(play_back(f.assets, old).size(), played.states.size());
}
