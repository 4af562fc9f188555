// The match at one keyboard: see local_way.h.
#include "local_way.h"

#include "assets.h"
#include "controllers.h"
#include "match_setup.h"
#include "quit.h"
#include "replay.h"
#include "translation.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

static const int EXIT_REPLAY = 3; // a recording that cannot be played

// --replay: the recording is read and run through the rules before any
// window opens, so that a damaged one, one of other pictures or one the
// rules no longer agree with is said at once. Returns -1 to play it, or the
// exit status.
static int read_and_check_replay(const Options& options, Replay& replay) {
    std::string message;
    if (!read_replay_file(options.replay_path, replay, message)) {
        say_line(message);
        return EXIT_REPLAY;
    }
    RuleSizes installed{};
    if (!installed_rule_sizes(installed)) {
        if (!options.check) {
            return -1; // the game says which picture is missing, as ever
        }
        say_line(
            tr("nie mogę odczytać obrazków piłki i paletek, z którymi nagranie trzeba porównać"));
        return EXIT_REPLAY;
    }
    ReplayOutcome outcome;
    if (!check_replay(replay, installed, outcome, message)) {
        say_line(options.replay_path + ": " + message);
        return EXIT_REPLAY;
    }
    if (options.check) {
        std::printf("%s\n", outcome_text(outcome).c_str());
        return 0;
    }
    return -1;
}

WayToPlay local_match(const Options& options) {
    const std::shared_ptr<Replay> replay = std::make_shared<Replay>();
    WayToPlay way;
    way.before_window = [options, replay](StartRequest&) {
        return options.replay_path.empty() ? -1 : read_and_check_replay(options, *replay);
    };
    way.play = [options, replay](MatchState& state, GameAssets& assets) {
        MatchSetUp set_up;
        set_up_match(options, assets, set_up);
        ReplayCursor cursor;
        if (!options.replay_path.empty()) {
            init_match(state, replay->header.rules);
            start_cursor(cursor, *replay);
            set_up.loop.replay = &cursor;
            set_up.loop.replay_speed = options.replay_speed;
        }
        run_main_loop(state, assets, set_up.loop);
        finish_match_recording(set_up, state);
    };
    return way;
}

WayToPlay controllers_listing(const Options& options) {
    return way_before_any_window([options] {
        if (!start_controllers(!options.computer_left, !options.computer_right)) {
            std::printf(tr("Nie mogę sprawdzić kontrolerów: %s\n"), controllers_error());
            return 0;
        }
        const std::vector<std::string> lines = describe_controllers();
        if (lines.empty()) {
            std::printf(tr("Nie widzę żadnego kontrolera.\n"));
        }
        for (const std::string& line : lines) {
            std::printf("%s\n", line.c_str());
        }
        stop_controllers();
        return 0;
    });
}
