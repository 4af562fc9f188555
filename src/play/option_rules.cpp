// The command line's rules for which options go together: see
// option_rules.h. Watching and the menu each take a short list of their
// own, and the rules for playing hold only where neither is asked for.
#include "option_rules.h"

#include "translation.h"

static bool watching(const Options& o) {
    return !o.watch.empty() || !o.watch_code.empty();
}

// A match is played from the command line: neither watched nor chosen in
// the menu.
static bool playing(const Options& o) {
    return !watching(o) && !o.menu;
}

static bool by_code(const Options& o) {
    return o.online || !o.join_code.empty() || o.quick;
}

// Watching: the host (its port) or the code (its broker), a recording of
// what is seen, and the window's options; nothing that plays.
static bool watch_takes_only_its_own(const Options& o, bool code) {
    return o.players_chosen || network_game(o) || o.menu || !o.replay_path.empty() || o.check ||
           o.replay_speed != 1 || o.online || o.broadcast || (!code && !o.broker.empty()) ||
           !o.stun.empty() || (code && o.port != 0) || o.input_delay >= 0 || o.list_controllers ||
           o.relay_chosen || o.rules_chosen || o.quick;
}

const OptionRule OPTION_RULES[] = {
    {[](const Options& o, int words) { return o.list_games && words != 2; },
     TR_NOOP("--list-games nie przyjmuje żadnej innej opcji")},
    {[](const Options& o, int) { return !o.watch.empty() && !o.watch_code.empty(); },
     TR_NOOP("--watch i --watch-code: ogląda się jeden mecz, jednym sposobem")},
    {[](const Options& o, int) {
         return !o.watch_code.empty() && watch_takes_only_its_own(o, true);
     },
     TR_NOOP("--watch-code przyjmuje tylko --broker, --record, --scale, --fullscreen, "
             "--save-power i --plain")},
    {[](const Options& o, int) { return !o.watch.empty() && watch_takes_only_its_own(o, false); },
     TR_NOOP("--watch przyjmuje tylko --port, --record, --scale, --fullscreen, --save-power i "
             "--plain")},
    // The menu chooses what to play; the window's options and the
    // network's port hold for this run over the settings.
    {[](const Options& o, int) {
         return !watching(o) && o.menu &&
                (o.computer_chosen || o.quick || !o.replay_path.empty() || o.record || o.check ||
                 network_game(o) || o.list_controllers || o.replay_speed != 1 || o.relay_chosen ||
                 o.rules_chosen);
     },
     TR_NOOP("--menu przyjmuje tylko --scale, --fullscreen, --save-power, --plain, --seed, --port "
             "i --input-delay")},
    // A match with a stranger: a person plays it, by these rules, through
    // these servers; the rest is the meeting's.
    {[](const Options& o, int) { return playing(o) && o.quick && o.computer_chosen; },
     TR_NOOP("--quick: grasz ty, nie komputer, więc bez --computer i --level")},
    {[](const Options& o, int) {
         return playing(o) && o.quick &&
                (network_game(o) || !o.replay_path.empty() || o.check || o.replay_speed != 1 ||
                 o.list_controllers || o.port != 0 || o.input_delay >= 0 || o.broadcast);
     },
     TR_NOOP("--quick przyjmuje tylko --rules, --broker, --stun, --relay, --record, --scale, "
             "--fullscreen, --save-power, --plain i --seed")},
    {[](const Options& o, int) {
         return playing(o) && o.replay_path.empty() && (o.replay_speed != 1 || o.check);
     },
     TR_NOOP("--speed i --check idą z --replay")},
    {[](const Options& o, int) {
         return playing(o) && !o.replay_path.empty() &&
                (o.record || o.players_chosen || o.rules_chosen);
     },
     TR_NOOP("nagranie gra się tak, jak je nagrano: --replay nie przyjmuje --record, --computer, "
             "--level, --rules ani --seed")},
    // A network game: one side each, the computer on one's own at most,
    // and nothing played from a file.
    {[](const Options& o, int) { return playing(o) && o.online && !o.host; },
     TR_NOOP("--online idzie z --host")},
    {[](const Options& o, int) { return playing(o) && o.broadcast && (!o.host || o.online); },
     TR_NOOP("--broadcast idzie z --host (--online i tak nadaje)")},
    {[](const Options& o, int) {
         return playing(o) && !by_code(o) && !o.broadcast && (!o.broker.empty() || !o.stun.empty());
     },
     TR_NOOP("--broker i --stun idą z --host --online albo --join-code")},
    {[](const Options& o, int) { return playing(o) && o.relay_chosen && !by_code(o); },
     TR_NOOP("--relay idzie z --host --online albo --join-code")},
    {[](const Options& o, int) { return playing(o) && o.broadcast && !o.stun.empty(); },
     TR_NOOP("--stun idzie z --online albo --join-code")},
    {[](const Options& o, int) {
         return playing(o) && !network_game(o) && (o.port != 0 || o.input_delay >= 0);
     },
     TR_NOOP("--port i --input-delay idą z --host albo --join")},
    {[](const Options& o, int) {
         return playing(o) &&
                (o.host ? 1 : 0) + (o.join.empty() ? 0 : 1) + (o.join_code.empty() ? 0 : 1) > 1;
     },
     TR_NOOP("--host, --join i --join-code: gra albo czeka, albo dołącza, nie jedno i drugie")},
    {[](const Options& o, int) { return playing(o) && by_code(o) && o.port != 0; },
     TR_NOOP("mecz na kod bierze dowolny wolny port: bez --port")},
    {[](const Options& o, int) {
         return playing(o) && network_game(o) && (!o.replay_path.empty() || o.list_controllers);
     },
     TR_NOOP("gra przez sieć nie przyjmuje --replay ani --list-controllers")},
    {[](const Options& o, int) { return playing(o) && o.host && o.computer_right; },
     TR_NOOP("--host gra lewą stroną: --computer przyjmuje tu tylko left")},
    {[](const Options& o, int) {
         return playing(o) && !o.host && network_game(o) && o.computer_left;
     },
     TR_NOOP("--join gra prawą stroną: --computer przyjmuje tu tylko right")},
};
const int OPTION_RULE_COUNT = static_cast<int>(sizeof OPTION_RULES / sizeof OPTION_RULES[0]);

const char* broken_option_rule(const Options& o, int words) {
    for (const OptionRule& rule : OPTION_RULES) {
        if (rule.breaks(o, words)) {
            return rule.refusal;
        }
    }
    return nullptr;
}
