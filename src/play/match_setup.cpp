// The match the command line asks for: see match_setup.h.
#include "match_setup.h"

#include "auto_memory_file.h"
#include "data_folder.h"
#include "net_game.h"
#include "quit.h"
#include "translation.h"

#include <string>

// --record: the file the player named or one in the data folder; one that
// cannot be written is said, and the match is played all the same.
static bool start_recording_if_asked(const Options& options, const GameAssets& assets,
                                     uint64_t seed, const LoopSetup& setup, Recorder& recorder) {
    if (!options.record) {
        return false;
    }
    std::string path = options.record_path, why;
    if (path.empty()) {
        path = new_replay_path(why);
        if (path.empty()) {
            say_line(fill(tr("nie mogę nagrywać (%s); gram bez nagrywania."), why.c_str()));
            return false;
        }
    }
    ReplayHeader header;
    header.game_version = PADDLEBALL_VERSION;
    header.sizes = rule_sizes(assets);
    header.rules = options.rules;
    header.sides[0] = replay_side_of(setup.p1, options.level, seed);
    header.sides[1] = replay_side_of(setup.p2, options.level, seed + 1);
    if (network_game(options)) {
        header.sides[options.host ? 1 : 0].kind = SideKind::remote; // the other's machine
    }
    return start_recording(recorder, path, header);
}

void set_up_match(const Options& options, const GameAssets& assets, MatchSetUp& out) {
    // The computers' seed when none is given: a demo need not repeat itself.
    const uint64_t seed = options.seeded ? options.seed : seed_from_clock();
    out.seed = seed;
    LoopSetup& setup = out.loop;
    // Auto against the person at this keyboard starts from what it learnt
    // of them before and keeps what it learns; not in a demo, where nobody
    // plays, nor in a network game, where the person is someone else's.
    const bool learning = options.level == Level::automatic &&
                          options.computer_left != options.computer_right && !network_game(options);
    const int person_side = options.computer_left ? 2 : 1;
    AutoMemory learnt{};
    if (learning && !options.auto_new) {
        AutoMemories all = load_auto_memories();
        learnt = memory_of(all, options.rules, person_side);
    }
    if (options.computer_left) {
        init_computer(out.left, 1, options.level, seed, learnt);
        computer_plays_by(out.left, options.rules);
        setup.p1 = &out.left;
    }
    if (options.computer_right) {
        init_computer(out.right, 2, options.level, seed + 1, learnt);
        computer_plays_by(out.right, options.rules);
        setup.p2 = &out.right;
    }
    if (learning) {
        setup.learns = options.computer_left ? &out.left : &out.right;
        setup.person_side = person_side;
    }
    if (options.computer_left && options.computer_right) {
        let_computer_tire(out.left);
        let_computer_tire(out.right);
    }
    if (start_recording_if_asked(options, assets, seed, setup, out.recorder)) {
        setup.recorder = &out.recorder;
    }
    setup.rests = !options.bare;
    setup.follow_window_size = options.fullscreen;
    // Controllers play the sides people play; a recording plays itself.
    if (options.replay_path.empty() && !(options.computer_left && options.computer_right)) {
        setup.controllers = true;
    }
}

void finish_match_recording(MatchSetUp& set_up, const MatchState& state) {
    if (set_up.loop.recorder) {
        finish_recording(set_up.recorder, state, 0);
    }
}
