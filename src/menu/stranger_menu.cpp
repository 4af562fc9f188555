// "Graj z kimś teraz": a stranger at about this player's level, sought on
// the settings' brokers until one agrees, and then the match by the code
// the two agreed, hosted by the one that invited. Escape leaves at once,
// and the search is withdrawn (a seek is never retained). A meeting by the
// code that never begins sends the search back to the pool, the stranger
// who failed it never met again.
#include "auto_memory_file.h"
#include "desktop_note.h"
#include "ending_signals.h"
#include "match_code.h"
#include "match_screen.h"
#include "menu_input.h"
#include "network_play.h"
#include "quit.h"
#include "seeker.h"
#include "translation.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <vector>

// The waiting screen's lines: how many seek, how long, the levels taken,
// what a stranger learns; and why the last meeting did not begin, when
// one did not.
static std::vector<std::string> waiting_lines(const SeekView& v, uint16_t level,
                                              const std::string& note) {
    // TRANSLATORS: the waiting screen of a match with a stranger: how
    // many seek by these rules now, this side included; how long it
    // has sought; the levels it takes now (lowest, highest) and its own.
    std::vector<std::string> lines = {
        fill(tr("Szukają teraz tymi zasadami: %d"), v.seekers),
        fill(tr("Szukasz od %d s"), v.waited_s),
        fill(tr("Poziomy przeciwnika: %d-%d (twój: %d)"), v.lowest, v.highest, level),
        tr("Gdy mecz się zacznie, przeciwnik pozna adresy tej gry, jak w każdym meczu przez "
           "internet.")};
    if (!note.empty()) {
        lines.push_back(note);
    }
    return lines;
}

// "Graj z komputerem, czekając": auto, at the side the computer's menu
// keeps, while the search stays in the pool; true once a stranger is
// found (the match against the computer stopped at once for it), false
// when the player ended that match first.
static bool play_computer_meanwhile(FrontEnd& fe, Seeker* seeker, Rules rules) {
    const int person_side = fe.settings.person_side;
    MatchKind kind;
    kind.computer_left = person_side == 2;
    kind.computer_right = person_side == 1;
    kind.level = Level::automatic;
    AutoMemories all = load_auto_memories();
    AutoMemory learnt = memory_of(all, rules, person_side);
    // True once matched, and from then on.
    const std::function<bool()> outside = [seeker] { return seeking_step(seeker); };
    AfterMatch after = AfterMatch::rematch;
    while (after == AfterMatch::rematch && !fe.leaving) {
        after = play_match(fe, kind, learnt, &outside);
    }
    return after == AfterMatch::ended;
}

// The waiting screen until a match is agreed (true), or the player left
// (false: Escape, or an ending signal, `fe.leaving`). Its lines are
// drawn again each second; the computer can be played meanwhile.
static bool seek_on_screen(FrontEnd& fe, Seeker* seeker, Rules rules, uint16_t level,
                           const std::string& note) {
    enum { COMPUTER = 1 };
    Menu menu;
    menu.title = tr("Graj z kimś teraz");
    menu.items = {{tr("Graj z komputerem, czekając"), "", COMPUTER}};
    menu.keys = tr("Escape przestaje szukać");
    for (;;) {
        SeekView shown = seek_view(seeker);
        menu.lines = waiting_lines(shown, level, note);
        bool found = false, anew = false;
        const std::function<bool()> between = [&] {
            found = seeking_step(seeker);
            const SeekView now = seek_view(seeker);
            anew = now.waited_s != shown.waited_s || now.seekers != shown.seekers;
            return !found && !anew;
        };
        const MenuAnswer a = ask(fe, menu, nullptr, &between);
        if (found) {
            return true;
        }
        if (fe.leaving || ending_signal() != 0) {
            fe.leaving = true;
            return false;
        }
        if (anew && a.kind == MenuAnswerKind::back) {
            continue; // only the lines changed
        }
        if (a.kind == MenuAnswerKind::back) {
            return false;
        }
        if (a.kind == MenuAnswerKind::chose && a.action == COMPUTER &&
            play_computer_meanwhile(fe, seeker, rules)) {
            return true;
        }
        if (fe.leaving) {
            return false;
        }
    }
}

// The meeting by the agreed code, and the match once it begins. False,
// with why in `unmet`, when it never began (empty: the player left).
static bool meet_stranger(FrontEnd& fe, int port, Rules rules, const SeekResult& found,
                          std::string& unmet) {
    StrangerMatch stranger;
    stranger.rated = [rules, found](bool won) { rate_match_with_stranger(rules, found, won); };
    OnlineConfig config = online_config(fe);
    config.broker_from = found.broker;
    if (fe.settings.strangers_relayed) {
        config.relay = RelayChoice::always; // no address of this machine reaches the stranger
    }
    if (found.hosts) {
        config.code = found.code;
        NetLink* link = nullptr;
        std::string code;
        OnlineHost* online = start_online_host(config, link, code, unmet);
        if (!online) {
            return false;
        }
        play_network(fe, link, true, port, rules, online, code, {}, &stranger);
    } else {
        show_line(fe, tr("Graj z kimś teraz"),
                  fill(tr("Szukam gry z kodem %s..."), found.code.c_str()));
        NetLink* link = join_online(config, code_on_broker(found.code, found.broker), unmet);
        Rules hosts_rules = rules;
        if (link) {
            link = greet_connected_host(link, tr("gospodarz z kodem"), &unmet, rules, &hosts_rules);
        }
        if (!link) {
            return false;
        }
        play_network(fe, link, false, port, hosts_rules, nullptr, "", {}, &stranger);
    }
    unmet = stranger.unmet;
    return stranger.met;
}

Sought play_someone_now(FrontEnd& fe, int port, std::string& said) {
    show_line(fe, tr("Graj z kimś teraz"), tr("Łączę się z pośrednikami MQTT..."));
    const Rules rules = menu_rules(fe);
    const uint16_t level = own_seek_level(rules);
    Seeker* seeker = start_seeking(online_config(fe), rules == Rules::arcade ? 1 : 0, level, said);
    if (!seeker) {
        return Sought::failed;
    }
    std::string note;
    for (;;) {
        if (!seek_on_screen(fe, seeker, rules, level, note)) {
            stop_seeking(seeker);
            return Sought::left;
        }
        if (!window_is_active()) {
            // TRANSLATORS: a desktop notification, its title and its text,
            // while the game's window is not in front.
            note_on_desktop(tr("Jest przeciwnik"),
                            tr("Mecz zaraz się zacznie: wróć do okna gry (czeka 15 s)."));
        }
        std::string unmet;
        if (meet_stranger(fe, port, rules, seek_result(seeker), unmet)) {
            stop_seeking(seeker); // withdrawn since the match was agreed
            return Sought::played;
        }
        if (unmet.empty() || fe.leaving) {
            stop_seeking(seeker); // the player left while the two met
            return Sought::left;
        }
        // TRANSLATORS: on the waiting screen: the meeting with the stranger
        // found did not begin (why), and the search goes on.
        note = fill(tr("Mecz się nie zaczął (%s): szukam dalej."), unmet.c_str());
        say_line(note);
        back_to_pool(seeker);
    }
}
