// The host's wait for the other player: its window says what the other
// needs to join, and the other's greeting is compared with its rules.
#include "net_phases.h"

#include "broadcast.h"
#include "ending_signals.h"
#include "look.h"
#include "quit.h"
#include "translation.h"
#include "x11_window.h"

#include <allegro.h>
#include <chrono>
#include <string>
#include <vector>

// A press shorter than one turn of this wait (which draws the whole
// screen, and on a busy machine takes longer than a quick tap) falls
// between two looks at key[]; the library's buffer of presses keeps it.
static bool escape_typed() {
    bool escape = false;
    while (keypressed()) {
        escape = (readkey() >> 8) == KEY_ESC || escape;
    }
    return escape;
}

// The host's wait: its window says so, with what the other player needs to
// join; Escape or a signal leaves. True once the other game has greeted
// with the same rules and opened its window.
bool wait_for_joiner(NetLink* link, int port, const GameAssets& assets, const NetSetup& setup) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    const NetHello mine = my_hello(rule_sizes(assets), setup.rules);
    ScreenPicture waiting;
    waiting.title = tr("Gra przez sieć");
    waiting.keys = tr(KEYS_WAITING);
    std::vector<std::string>& lines = waiting.lines;
    lines = {tr("Czekam na drugiego gracza..."), "", fill(tr("Port: %d"), port)};
    const std::vector<std::string> addresses = machine_addresses();
    std::string list;
    for (const std::string& a : addresses) {
        list += (list.empty() ? "" : ", ") + a;
    }
    // TRANSLATORS: this machine's addresses, comma-separated, or "brak sieci".
    lines.push_back(
        fill(tr("Adresy tego komputera: %s"), list.empty() ? tr("brak sieci") : list.c_str()));
    lines.push_back("");
    const std::string port_option =
        port == NET_DEFAULT_PORT ? std::string() : " --port " + std::to_string(port);
    // TRANSLATORS: ADRES is the word the player replaces with an address;
    // the %s is empty or " --port N".
    lines.push_back(
        fill(tr("Drugi gracz wpisuje: paddleball --join ADRES%s"), port_option.c_str()));
    lines.push_back("");
    const size_t home_line = lines.size() - 1;
    bool greeted = false;
    for (;;) {
        std::string failure;
        if (setup.online_wait && !setup.online_wait(waiting, failure)) {
            end_link(link, EndReason::left, 0);
            say_line(failure);
            if (!setup.end) {
                quit_with_message(failure.c_str(), EXIT_NETWORK);
            }
            setup.end->text = failure;
            return false;
        }
        if (!setup.online_wait) {
            lines[home_line] = home_network_line();
        }
        read_window_input_now();
        const bool escape =
            setup.escape_pressed ? setup.escape_pressed() : key[KEY_ESC] != 0 || escape_typed();
        if (escape || ending_signal() != 0) {
            return false;
        }
        ScreenPicture shown = waiting;
        if (!setup.watch_code.empty()) {
            // Watchers by the code: theirs under the match's.
            shown.codes.push_back({tr("Kod dla widzów"), setup.watch_code, ""});
            shown.lines.push_back(watch_code_line(setup.watch_code));
        }
        shown.waited_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
        draw_screen(assets, shown);
        broadcast_step(setup.broadcast, {}); // the watchers' word, before the match too
        show_frame_now();
        LinkNews news;
        while (next_news(link, news, 0)) {
            if (news.kind == LinkNewsKind::ended) {
                greeted = false; // that game went; wait for another
                lines[0] = tr("Czekam na drugiego gracza...");
            } else if (news.kind == LinkNewsKind::message) {
                NetHello theirs;
                if (decode_hello(news.data.data(), news.data.size(), theirs)) {
                    const std::string difference = hello_difference(mine, theirs);
                    send_message(link, encode_hello(mine), true);
                    if (!difference.empty()) {
                        end_link(link, EndReason::different, CLOSE_LINGER_MS);
                        say_line(difference);
                        if (!setup.end) {
                            quit_with_message(difference.c_str());
                        }
                        setup.end->text = difference;
                        return false;
                    }
                    greeted = true;
                    lines[0] = tr("Drugi gracz się łączy...");
                } else if (greeted && decode_start(news.data.data(), news.data.size())) {
                    return true;
                }
            }
        }
        rest(WAIT_LOOK_MS);
    }
}
