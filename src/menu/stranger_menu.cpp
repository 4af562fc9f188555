// "Graj z kimś teraz": a stranger at about this player's level, sought on
// the settings' brokers until one agrees, and then the match by the code
// the two agreed, hosted by the one that invited. Escape leaves at once,
// and the search is withdrawn (a seek is never retained). A meeting by the
// code that never begins sends the search back to the pool, the stranger
// who failed it never met again.
#include "ending_signals.h"
#include "match_code.h"
#include "match_screen.h"
#include "menu_input.h"
#include "network_play.h"
#include "quit.h"
#include "seeker.h"
#include "translation.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <vector>

// The waiting screen until a match is agreed: false when the player left
// (Escape, or an ending signal: `fe.leaving`). `note` says why the last
// meeting did not begin, when one did not.
static bool seek_on_screen(FrontEnd& fe, Seeker* seeker, uint16_t level, const std::string& note) {
    std::vector<MenuEvent> events;
    for (int frame = 0; !seeking_step(seeker); ++frame) {
        events.clear();
        take_menu_events(events, false);
        const bool escape = std::any_of(events.begin(), events.end(), [](const MenuEvent& e) {
            return e.kind == MenuEventKind::press && e.scancode == KEY_ESC;
        });
        if (escape || ending_signal() != 0) {
            fe.leaving = ending_signal() != 0;
            return false;
        }
        const SeekView v = seek_view(seeker);
        ScreenPicture wait;
        wait.title = tr("Graj z kimś teraz");
        // TRANSLATORS: the waiting screen of a match with a stranger: how
        // many seek by these rules now, this side included; how long it
        // has sought; the levels it takes now (lowest, highest) and its own.
        wait.lines = {fill(tr("Szukają teraz tymi zasadami: %d"), v.seekers),
                      fill(tr("Szukasz od %d s"), v.waited_s),
                      fill(tr("Poziomy przeciwnika: %d-%d (twój: %d)"), v.lowest, v.highest, level),
                      tr("Gdy mecz się zacznie, przeciwnik pozna adresy tej gry, jak w każdym "
                         "meczu przez internet.")};
        if (!note.empty()) {
            wait.lines.push_back(note);
        }
        wait.keys = tr("Escape przestaje szukać");
        wait.waited_ms = v.waited_s * 1000 + (frame * WAIT_FRAME_MS) % 1000;
        draw_screen(*fe.assets, wait);
        show_frame_now();
        wait_for_menu_input(WAIT_FRAME_MS);
    }
    return true;
}

// The meeting by the agreed code, and the match once it begins. False,
// with why in `unmet`, when it never began (empty: the player left).
static bool meet_stranger(FrontEnd& fe, int port, Rules rules, const SeekResult& found,
                          Seeker*& seeker, std::string& unmet) {
    StrangerMatch stranger;
    stranger.rated = [rules, found](bool won) { rate_match_with_stranger(rules, found, won); };
    stranger.began = [&seeker] {
        stop_seeking(seeker);
        seeker = nullptr;
    };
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
        if (!seek_on_screen(fe, seeker, level, note)) {
            stop_seeking(seeker);
            return Sought::left;
        }
        std::string unmet;
        if (meet_stranger(fe, port, rules, seek_result(seeker), seeker, unmet)) {
            return Sought::played; // the search ended as the match began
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
