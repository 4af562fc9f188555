// The quick match from the command line: see quick_way.h.
#include "quick_way.h"

#include "ending_signals.h"
#include "match_code.h"
#include "net_game.h"
#include "net_way.h"
#include "online_game.h"
#include "quit.h"
#include "seeker.h"
#include "translation.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

static const int LOOK_MS = 20;        // between two steps of the search
static const int SAY_EVERY_MS = 5000; // a line on the terminal

static void say_search(const SeekView& v) {
    // TRANSLATORS: while a match with a stranger is sought, on the
    // terminal: the levels this side takes now (lowest, highest), how many
    // seek by these rules, how long it has waited.
    say_line(fill(tr("szukam przeciwnika na poziomach %d-%d; szukających: %d; czekam %d s"),
                  v.lowest, v.highest, v.seekers, v.waited_s));
}

// The agreed match as options: the host's code or the code to join, and
// its result rated.
static void take_agreed(Seeker* seeker, Options& options) {
    const SeekResult found = seek_result(seeker);
    say_line(fill(tr("mam przeciwnika: mecz z kodem %s"), found.code.c_str()));
    const Rules rules_played = options.rules;
    options.rated = [rules_played, found](bool won) {
        rate_match_with_stranger(rules_played, found, won);
    };
    if (found.hosts) {
        options.host = true;
        options.online = true;
        options.agreed_code = found.code;
        options.agreed_broker = found.broker;
    } else {
        options.join_code = code_on_broker(found.code, found.broker);
    }
}

// Steps the search until a match is agreed; false when the player ended
// the game meanwhile.
static bool seek_until_agreed(Seeker* seeker) {
    auto said = std::chrono::steady_clock::now() - std::chrono::milliseconds(SAY_EVERY_MS);
    while (!seeking_step(seeker)) {
        if (ending_signal() != 0) {
            return false;
        }
        if (std::chrono::steady_clock::now() - said >= std::chrono::milliseconds(SAY_EVERY_MS)) {
            say_search(seek_view(seeker));
            said = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOK_MS));
    }
    return true;
}

// The search, then the meeting by the agreed code, before the window: a
// meeting that does not begin sends the search back to the pool. The
// match's way is left in `match` once one has begun.
static int find_and_meet(const Options& options, WayToPlay& match, StartRequest& start) {
    std::string why;
    Seeker* seeker =
        start_seeking(online_config(options.broker, options.stun, options.relay),
                      options.rules == Rules::arcade ? 1 : 0, own_seek_level(options.rules), why);
    if (!seeker) {
        say_line(why);
        return EXIT_NETWORK;
    }
    for (;;) {
        if (!seek_until_agreed(seeker)) {
            stop_seeking(seeker);
            return EXIT_NETWORK;
        }
        Options agreed = options;
        take_agreed(seeker, agreed);
        match = network_match(agreed);
        const int status = match.before_window(start);
        if (status != EXIT_NETWORK || ending_signal() != 0) {
            stop_seeking(seeker);
            return status;
        }
        say_line(tr("mecz się nie zaczął: szukam dalej"));
        back_to_pool(seeker);
    }
}

WayToPlay quick_match(const Options& options) {
    const std::shared_ptr<WayToPlay> match = std::make_shared<WayToPlay>();
    WayToPlay way;
    way.before_window = [options, match](StartRequest& start) {
        return find_and_meet(options, *match, start);
    };
    way.play = [match](MatchState& state, GameAssets& assets) { match->play(state, assets); };
    return way;
}
