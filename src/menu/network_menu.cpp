// "Przez sieć": waiting for the other player, or joining a game found on
// the home network or by its address (the last ones used offered too). The match is the network
// game the command line plays, its end shown in the window; Escape holds
// both sides while its pause menu is open.
#include "arcade.h"
#include "broadcast.h"
#include "clipboard.h"
#include "clock.h"
#include "code_watch.h"
#include "ending_signals.h"
#include "home_games.h"
#include "match.h"
#include "match_code.h"
#include "match_screen.h"
#include "menu_input.h"
#include "net_game.h"
#include "net_message.h"
#include "network_play.h"
#include "online_game.h"
#include "render.h"
#include "replay.h"
#include "screens.h"
#include "translation.h"
#include "watch_game.h"
#include "x11_window.h"

#include <allegro.h>
#include <chrono>

// The pause of a network match: "Wznów" or tr("Menu"), the link looked after
// while the player chooses.
static bool network_pause(FrontEnd& fe, const MatchState& state,
                          const std::function<bool()>& look_after_link) {
    enum { RESUME = 1, TO_MENU };
    Menu menu;
    menu.title = tr("Pauza");
    menu.lines = {tr("Drugi gracz czeka.")};
    menu.over_field = true;
    menu.items = {{tr("Wznów"), "", RESUME}, {tr("Menu"), "", TO_MENU}};
    const MenuAnswer a = ask(fe, menu, &state, &look_after_link);
    forget_menu_events();
    return !fe.leaving && (a.kind == MenuAnswerKind::back ||
                           (a.kind == MenuAnswerKind::chose && a.action == RESUME));
}

// The result of a won network match, the link kept: "Rewanż" starts a new
// match once both players have chosen it (the one who waits is shown so),
// tr("Menu") leaves and the other is told. True for the rematch.
static bool network_result(FrontEnd& fe, NetLink* link, bool hosting, const MatchState& state,
                           const NetEnd& end) {
    enum { REMATCH = 1, TO_MENU };
    Menu menu;
    menu.title = end.text;
    const std::string score = score_line(state);
    menu.items = {{tr("Rewanż"), "", REMATCH}, {tr("Menu"), "", TO_MENU}};
    RematchWait wait;
    bool agreed = false, anew = false; // anew: the menu ended by news, to be shown again
    const std::function<bool()> look = [&] {
        const bool theirs = wait.theirs;
        if (!look_at_rematch(link, wait) || wait.theirs != theirs) {
            anew = true;
            return false;
        }
        agreed = rematch_agreed(wait, hosting);
        anew = agreed;
        return !agreed;
    };
    forget_menu_events();
    menu.large_line = 0;
    for (;;) {
        menu.lines = {score};
        if (wait.ended) {
            menu.lines.push_back(wait.text);
            menu.items = {{tr("Menu"), "", TO_MENU}};
            menu.chosen = 0;
        } else if (wait.mine) {
            menu.lines.push_back(tr("Czekam, aż drugi gracz wybierze Rewanż..."));
        } else if (wait.theirs) {
            menu.lines.push_back(tr("Drugi gracz chce rewanżu."));
        }
        anew = false;
        const MenuAnswer a = ask(fe, menu, nullptr, wait.ended ? nullptr : &look);
        if (agreed) {
            return true;
        }
        if (anew && !fe.leaving) {
            continue;
        }
        if (goes_back(fe, a, TO_MENU)) {
            if (!wait.ended) {
                leave_kept_link(link);
            }
            return false;
        }
        if (a.kind == MenuAnswerKind::chose && a.action == REMATCH && !wait.ended) {
            wait.mine = true;
            menu.items = {{tr("Menu"), "", TO_MENU}};
            menu.chosen = 0;
            look_at_rematch(link, wait); // the choice goes at once
            agreed = rematch_agreed(wait, hosting);
            if (agreed) {
                return true;
            }
        }
    }
}

void play_network(FrontEnd& fe, NetLink* link, bool hosting, int port, Rules rules,
                  OnlineHost* online, const std::string& code, const Watched& watched,
                  StrangerMatch* stranger) {
    if (online) {
        when_link_ends([online] { stop_online_host(online); });
    }
    if (Broadcast* b = watched.broadcast) {
        when_link_ends([b] { stop_broadcast(b); });
    }
    for (bool rematch = false;; rematch = true) {
        MatchState state{};
        init_match(state, rules);
        NetEnd end;
        NetSetup net;
        net.hosting = hosting;
        net.rules = rules;
        net.input_delay =
            fe.options.input_delay >= 0 ? fe.options.input_delay : NET_DEFAULT_INPUT_DELAY;
        net.controllers = false; // the front end has them started already
        net.end = &end;
        net.keep_link = true;
        net.rematch = rematch;
        net.escape_pressed = escape_was_pressed;
        if (stranger) {
            net.rated = stranger->rated;
            net.held_from_start_most_ms = rematch ? 0 : STRANGER_HELD_MOST_MS;
        }
        // Recorded as --record records a network match: the other side remote.
        Recorder recorder;
        ReplaySide mine, theirs;
        theirs.kind = SideKind::remote;
        if (start_recording_if_kept(fe, hosting ? mine : theirs, hosting ? theirs : mine, rules,
                                    recorder)) {
            net.recorder = &recorder;
        }
        net.pause = [&](const std::function<bool()>& look) {
            return network_pause(fe, state, look);
        };
        show_path(net, link); // a match by a code: how it travels
        if (online) {
            wait_online(net, online, code, link, watched.match_code_copied);
        }
        if (stranger) {
            // The match began (it may yet be given up, held from its start).
            const std::function<void()> began = net.match_started;
            net.match_started = [stranger, began] {
                stranger->met = true;
                if (began) {
                    began();
                }
            };
        }
        net.broadcast = watched.broadcast;
        net.watch_code = watched.code;
        forget_menu_events();
        match_starts_now();
        start_clock();
        run_network_game(link, port, state, *fe.assets, net);
        stop_clock();
        if (fe.leaving || ending_signal() != 0) {
            fe.leaving = true;
            if (end.link_kept) {
                leave_kept_link(link);
            }
            return;
        }
        if (end.text.empty()) {
            return; // this side left
        }
        if (stranger && (!stranger->met || end.given_up)) {
            stranger->met = false;
            stranger->unmet = end.text; // back to the search, not to a screen of the end
            return;
        }
        if (end.link_kept) {
            if (!network_result(fe, link, hosting, state, end)) {
                return;
            }
            continue;
        }
        Menu result;
        result.title = end.winner ? end.text : tr("Koniec gry");
        result.lines = {end.winner ? score_line(state) : end.text};
        result.large_line = end.winner ? 0 : -1;
        result.items = {{tr("Menu"), "", 1}};
        forget_menu_events();
        ask(fe, result);
        return;
    }
}

// A screen shown while a connection is made: `waited_ms` since it began
// when the wait is looked after (the ball travels), else -1.
void show_line(FrontEnd& fe, const std::string& title, const std::string& line, int waited_ms) {
    ScreenPicture wait;
    wait.title = title;
    wait.lines = {line};
    wait.waited_ms = waited_ms;
    draw_screen(*fe.assets, wait);
    show_frame_now();
}

// A match watched from the menu, from its host or through the broker; its
// end (the winner, or why it ended) on a screen of its own, then the menu.
static void watch_from_menu(FrontEnd& fe, NetLink* link, CodeWatch* by_code) {
    MatchState state{};
    init_match(state);
    forget_menu_events();
    match_starts_now();
    start_clock();
    const std::string end = watch_network_game(link, by_code, state, *fe.assets, "");
    stop_clock();
    if (fe.leaving || ending_signal() != 0) {
        fe.leaving = true;
        return;
    }
    if (end.empty()) {
        return; // Escape: back to the menu
    }
    Menu result;
    const bool won = end == winner_text(1) || end == winner_text(2);
    result.title = won ? end : tr("Koniec oglądania");
    result.lines = {won ? score_line(state) : end};
    result.large_line = won ? 0 : -1;
    result.items = {{tr("Menu"), "", 1}};
    forget_menu_events();
    ask(fe, result);
}

// The join screen (or, `watching`, the one to watch from): the games found
// on the home network as they come and go, a name or an address typed, or
// one of the last ones used.
static void join_menu(FrontEnd& fe, int port, bool watching) {
    enum { TYPED = 1000, BACK, FOUND = 2000 };
    Menu menu;
    menu.title = watching ? tr("Oglądaj mecz") : tr("Dołącz do gry");
    std::string typed, why;
    HomeBrowser* browser = browse_home_games(why);
    std::vector<HomeGame> found;
    unsigned seen_changes = 0, changes = 0;
    bool anew = false; // the menu ended by a change in what is found
    const std::function<bool()> look = [&] {
        home_games_now(browser, &changes);
        anew = changes != seen_changes;
        return !anew;
    };
    for (;;) {
        found = home_games_now(browser, &seen_changes);
        menu.items.clear();
        menu.items.push_back({tr("Adres"), typed, TYPED});
        for (size_t i = 0; i < found.size(); ++i) {
            menu.items.push_back({found[i].name,
                                  found[i].protocol != NET_PROTOCOL ? tr("inna wersja")
                                  : found[i].playing                ? tr("gra mecz")
                                                                    : tr("czeka"),
                                  FOUND + static_cast<int>(i)});
        }
        for (int i = 0; i < REMEMBERED_ADDRESSES; ++i) {
            if (!fe.settings.addresses[i].empty()) {
                menu.items.push_back({fe.settings.addresses[i], "", i});
            }
        }
        menu.items.push_back({tr("Wróć"), "", BACK});
        // One sentence each, wrapped to the panel where it is drawn.
        menu.lines = {watching ? tr("Wybierz grę z sieci domowej albo wpisz nazwę lub adres IPv4 "
                                    "gry, która gra mecz, i naciśnij Enter.")
                               : tr("Wybierz grę z sieci domowej albo wpisz nazwę lub adres IPv4 "
                                    "gry, która czeka, i naciśnij Enter.")};
        menu.lines.push_back(!browser        ? no_home_network_line(why)
                             : found.empty() ? tr("W sieci domowej nie widzę jeszcze żadnej gry.")
                                             : "");
        menu.typing_item = 0;
        menu.typed = &typed;
        menu.typed_max = ADDRESS_MAX_BYTES;
        menu.chosen = std::min(menu.chosen, static_cast<int>(menu.items.size()) - 1);
        anew = false;
        const MenuAnswer a = ask(fe, menu, nullptr, browser ? &look : nullptr);
        if (anew && !fe.leaving) {
            continue;
        }
        if (goes_back(fe, a, BACK)) {
            break;
        }
        if (a.kind != MenuAnswerKind::chose) {
            continue;
        }
        std::string host;
        int game_port = port;
        if (a.action >= FOUND) {
            const HomeGame& game = found[static_cast<size_t>(a.action - FOUND)];
            host = game.address;
            game_port = game.port;
        } else {
            host = a.action == TYPED ? typed : fe.settings.addresses[static_cast<size_t>(a.action)];
        }
        if (host.empty()) {
            refuse(menu, tr("Najpierw wpisz adres."));
            continue;
        }
        const std::string name =
            a.action >= FOUND ? found[static_cast<size_t>(a.action - FOUND)].name : host;
        // TRANSLATORS: the game's name on the home network, or the address typed.
        show_line(fe, menu.title, fill(tr("Łączę się z %s..."), name.c_str()));
        std::string said;
        Rules hosts_rules = Rules::classic;
        NetLink* link = watching ? open_watch_before_window(host, game_port, &said)
                                 : open_network_before_window(false, host, game_port, &said,
                                                              Rules::classic, &hosts_rules);
        if (!link) {
            menu.note = said;
            continue;
        }
        stop_browsing(browser);
        browser = nullptr;
        remember_address(fe.settings, name);
        settings_were_changed(fe);
        if (watching) {
            watch_from_menu(fe, link, nullptr);
        } else {
            play_network(fe, link, false, port, hosts_rules);
        }
        return;
    }
    stop_browsing(browser);
}

OnlineConfig online_config(const FrontEnd& fe) {
    OnlineConfig config;
    config.broker = fe.settings.broker;
    config.stun = fe.settings.stun;
    config.relay = fe.settings.relay;
    return config;
}

// "Graj przez internet": a code, shown while the host waits (and put on
// the clipboard), found through the broker in the settings.
static bool host_online(FrontEnd& fe, int port, std::string& said) {
    show_line(fe, tr("Graj przez internet"),
              fill(tr("Łączę się z pośrednikiem %s..."), fe.settings.broker.c_str()));
    NetLink* link = nullptr;
    std::string code;
    OnlineHost* online = start_online_host(online_config(fe), link, code, said);
    if (!online) {
        return false;
    }
    // Watchers by a code of their own, should the broker take them.
    Watched watched;
    std::string no_watchers;
    OnlineConfig for_watchers = online_config(fe);
    for_watchers.broker_from = online_host_broker_place(online);
    watched.broadcast = start_broadcast(for_watchers, watched.code, no_watchers);
    watched.match_code_copied = put_on_clipboard(code);
    play_network(fe, link, true, port, menu_rules(fe), online, code, watched);
    return true;
}

// "Dołącz kodem": the code the host shows, typed or pasted; or, `watching`
// ("Oglądaj kodem"), the code it shows for watchers.
static void join_by_code(FrontEnd& fe, int port, bool watching) {
    enum { TYPED = 1, BACK };
    Menu menu;
    menu.title = watching ? tr("Oglądaj kodem") : tr("Dołącz kodem");
    std::string typed;
    menu.items = {{tr("Kod"), typed, TYPED}, {tr("Wróć"), "", BACK}};
    menu.lines = {watching
                      ? tr("Wpisz kod dla widzów, który pokazuje okno gospodarza, i naciśnij "
                           "Enter.")
                      : tr("Wpisz kod, który pokazuje okno drugiego gracza (np. K7QM-2XRP-H4), "
                           "i naciśnij Enter.")};
    menu.typing_item = 0;
    menu.typed = &typed;
    menu.typed_max = 32;
    for (;;) {
        menu.items[0].value = typed;
        const MenuAnswer a = ask(fe, menu);
        if (goes_back(fe, a, BACK)) {
            return;
        }
        if (a.kind != MenuAnswerKind::chose || a.action != TYPED) {
            continue;
        }
        std::string said;
        if (watching) {
            show_line(fe, menu.title,
                      fill(tr("Łączę się z pośrednikiem %s..."), fe.settings.broker.c_str()));
            CodeWatch* by_code = open_code_watch(online_config(fe), typed, said);
            if (!by_code) {
                menu.note = said;
                continue;
            }
            watch_from_menu(fe, nullptr, by_code);
            return;
        }
        const std::string seeking = fill(tr("Szukam gry z kodem %s..."), typed.c_str());
        show_line(fe, tr("Dołącz kodem"), seeking, 0);
        OnlineConfig config = online_config(fe);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point began = Clock::now();
        Clock::time_point drawn = began;
        config.waiting = [&] {
            const Clock::time_point now = Clock::now();
            if (now - drawn >= std::chrono::milliseconds(WAIT_FRAME_MS)) {
                drawn = now;
                show_line(fe, tr("Dołącz kodem"), seeking,
                          static_cast<int>(
                              std::chrono::duration_cast<std::chrono::milliseconds>(now - began)
                                  .count()));
            }
        };
        NetLink* link = join_online(config, typed, said);
        Rules hosts_rules = Rules::classic;
        if (link) {
            link = greet_connected_host(link, tr("gospodarz z kodem"), &said, Rules::classic,
                                        &hosts_rules);
        }
        if (!link) {
            menu.note = said;
            continue;
        }
        play_network(fe, link, false, port, hosts_rules);
        return;
    }
}

void network_menu(FrontEnd& fe) {
    enum { HOST = 1, JOIN, HOST_ONLINE, JOIN_CODE, QUICK, WATCH, WATCH_CODE, RULES, BACK };
    const int port = fe.options.port ? fe.options.port : NET_DEFAULT_PORT;
    Menu menu;
    menu.title = tr("Przez sieć");
    menu.lines = {fill(tr("Każdy gra na swojej klawiaturze; port UDP %d."), port)};
    menu.items = {{tr("Czekaj na drugiego gracza"), "", HOST},
                  {tr("Dołącz do gry"), "", JOIN},
                  {tr("Graj przez internet"), "", HOST_ONLINE},
                  {tr("Dołącz kodem"), "", JOIN_CODE},
                  {tr("Graj z kimś teraz"), "", QUICK},
                  {tr("Oglądaj mecz"), "", WATCH},
                  {tr("Oglądaj kodem"), "", WATCH_CODE},
                  {tr("Zasady gospodarza"), "", RULES}, // a joining game plays by the host's
                  {tr("Wróć"), "", BACK}};
    for (;;) {
        menu.items[7].value = rules_name(fe.settings.rules);
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (goes_back(fe, a, BACK)) {
            return;
        }
        if (a.action == RULES) {
            change_rules(fe, menu);
            continue;
        }
        if (a.kind != MenuAnswerKind::chose) {
            continue;
        }
        if (a.action == JOIN || a.action == WATCH) {
            join_menu(fe, port, a.action == WATCH);
            return;
        }
        if (a.action == JOIN_CODE || a.action == WATCH_CODE) {
            join_by_code(fe, port, a.action == WATCH_CODE);
            return;
        }
        std::string said;
        if (a.action == QUICK) {
            const Sought sought = play_someone_now(fe, port, said);
            if (sought == Sought::failed) {
                menu.note = said;
            }
            if (sought == Sought::played || fe.leaving) {
                return;
            }
            continue;
        }
        if (a.action == HOST_ONLINE) {
            if (!host_online(fe, port, said)) {
                menu.note = said;
                continue;
            }
            return;
        }
        NetLink* link = open_network_before_window(true, "", port, &said);
        if (!link) {
            menu.note = said;
            continue;
        }
        play_network(fe, link, true, port, menu_rules(fe));
        return;
    }
}
