// The network game's loop: the host's wait, the match over the link, and
// every way a network game ends.
#include "net_game.h"

#include "assets.h"
#include "broadcast.h"
#include "clock.h"
#include "controllers.h"
#include "cues.h"
#include "ending_signals.h"
#include "home_games.h"
#include "match.h"
#include "net_message.h"
#include "quit.h"
#include "render.h"
#include "rollback.h"
#include "sound_setup.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static const int CLOSE_LINGER_MS = 500;   // for the other to hear why this side ends
static const int HOME_LOOK_MS = 2000;     // for a game's name on the home network
static const int MAX_WATCHERS = 8;        // fed directly by the host
static const int SEND_EVERY_MS = 10;      // inputs go at least this often, new or not
static const int WAIT_NOTE_TICKS = 20;    // a stall this long is shown on the screen
static const int WAIT_LOOK_MS = 20;       // while waiting: how often the window is looked at
static const int FIGURES_EVERY_MS = 1000; // the clock's sample for the figures file
// Inputs come a hundred times a second, even while a side is held: this
// long without a single datagram and the link has gone quiet (a lost
// datagram or twenty never come near it), and both sides hold the match
// where it stands; data again within QUIET_END_MS of the last datagram
// resumes it from the same tick (a Wi-Fi hiccup costs a pause, not the
// match). Past that the other is gone. ENet's own timeout, per reliable
// message, is kept longer as the second line.
static const int QUIET_HOLD_MS = 750;
static const int QUIET_END_MS = 10000;
static const int KEEP_ALIVE_MS = 250; // a held side with nothing else to send

static const char* const LEFT_TEXT = "Drugi gracz wyszedł z gry.";
static const char* const LOST_TEXT = "Połączenie z drugim graczem zostało zerwane.";

// A host's announcement on the home network, for as long as its link is
// open: "waiting" until the match starts, "playing" from then on.
static HomeAnnouncer* announcer = nullptr;
static std::string announce_why; // why there is none

static std::vector<std::function<void()>> link_end_calls;

void when_link_ends(const std::function<void()>& call) {
    link_end_calls.push_back(call);
}

static void end_link(NetLink* link, EndReason reason, int linger_ms) {
    stop_announcing(announcer);
    announcer = nullptr;
    std::vector<std::function<void()>> calls;
    calls.swap(link_end_calls);
    for (const std::function<void()>& call : calls) {
        call();
    }
    close_link(link, reason, linger_ms);
}

// A joining game's host: an IPv4 address as it is; else a game of that
// name found on the home network (its address and port), else the name
// for the resolver. True when it was found at home.
static bool is_ipv4(const std::string& host) {
    in_addr ignored{};
    return inet_pton(AF_INET, host.c_str(), &ignored) == 1;
}

static bool find_host(std::string& host, int& port) {
    HomeGame game;
    if (is_ipv4(host) || !find_home_game(host, HOME_LOOK_MS, game)) {
        return false;
    }
    host = game.address;
    port = game.port;
    return true;
}

static NetHello my_hello(const RuleSizes& sizes) {
    NetHello hello;
    hello.game_version = PADDLEBALL_VERSION;
    hello.sizes = sizes;
    return hello;
}

static const char* reason_text(EndReason reason) {
    switch (reason) {
    case EndReason::left:
    case EndReason::over:
        return LEFT_TEXT;
    case EndReason::busy:
        return "Ta gra ma już drugiego gracza: mecz można oglądać, paddleball --watch ADRES.";
    case EndReason::behind:
    case EndReason::full:
    case EndReason::different:
        return "Druga gra ma inne reguły: mecz się nie zacznie.";
    case EndReason::mismatch:
        return "Druga gra widzi inny mecz niż ta: mecz przerwany.";
    case EndReason::lost:
        break;
    }
    return LOST_TEXT;
}

// The joining side's greeting: its rules sent once connected (at once
// when it is already), the host's compared with them.
static NetLink* greet(NetLink* link, const std::string& name, int port,
                      const std::function<void(const std::string&)>& tell, bool connected) {
    RuleSizes sizes{};
    if (!installed_rule_sizes(sizes)) {
        end_link(link, EndReason::left, 0);
        tell("nie mogę odczytać obrazków piłki i paletek, które trzeba porównać z drugą grą");
        return nullptr;
    }
    const NetHello mine = my_hello(sizes);
    const Clock::time_point until =
        Clock::now() + std::chrono::milliseconds(JOIN_TIMEOUT_MS + 1500);
    if (connected) {
        send_message(link, encode_hello(mine), true);
    }
    LinkNews news;
    while (Clock::now() < until) {
        if (!next_news(link, news, WAIT_LOOK_MS)) {
            continue;
        }
        if (news.kind == LinkNewsKind::connected) {
            send_message(link, encode_hello(mine), true);
        } else if (news.kind == LinkNewsKind::ended) {
            if (news.reason == EndReason::lost) {
                break;
            }
            tell(std::string(name) + ": " + reason_text(news.reason));
            end_link(link, EndReason::left, 0);
            return nullptr;
        } else {
            NetHello theirs;
            if (!decode_hello(news.data.data(), news.data.size(), theirs)) {
                continue;
            }
            const std::string difference = hello_difference(mine, theirs);
            if (!difference.empty()) {
                tell(difference);
                end_link(link, EndReason::different, CLOSE_LINGER_MS);
                return nullptr;
            }
            return link;
        }
    }
    tell("nie znalazłem gry na " + name + (port ? ", port " + std::to_string(port) : "") +
         " (nikt nie odpowiedział przez " + std::to_string(JOIN_TIMEOUT_MS / 1000) + " s)");
    end_link(link, EndReason::left, 0);
    return nullptr;
}

NetLink* open_watch_before_window(const std::string& host, int port, std::string* said) {
    const auto tell = [said](const std::string& line) -> NetLink* {
        say_line(line);
        if (said) {
            *said = line;
        }
        return nullptr;
    };
    std::string address = host, why;
    find_host(address, port);
    NetLink* link = open_join(address.c_str(), port, why, true);
    if (!link) {
        return tell(why);
    }
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(JOIN_TIMEOUT_MS);
    LinkNews news;
    while (Clock::now() < until) {
        if (!next_news(link, news, WAIT_LOOK_MS)) {
            continue;
        }
        if (news.kind == LinkNewsKind::connected) {
            return link;
        }
        if (news.kind == LinkNewsKind::ended && news.reason != EndReason::lost) {
            close_link(link, EndReason::left, 0);
            return tell(host + ": " +
                        (news.reason == EndReason::full
                             ? std::string("ten mecz ogląda już tylu, ilu gospodarz przyjmuje")
                             : std::string(reason_text(news.reason))));
        }
    }
    close_link(link, EndReason::left, 0);
    return tell("nie znalazłem gry na " + host + ", port " + std::to_string(port) +
                " (nikt nie odpowiedział przez " + std::to_string(JOIN_TIMEOUT_MS / 1000) + " s)");
}

NetLink* greet_connected_host(NetLink* link, const std::string& name, std::string* said) {
    return greet(
        link, name, 0,
        [said](const std::string& line) {
            say_line(line);
            if (said) {
                *said = line;
            }
        },
        true);
}

NetLink* open_network_before_window(bool hosting, const std::string& host, int port,
                                    std::string* said) {
    auto tell = [said](const std::string& line) {
        say_line(line);
        if (said) {
            *said = line;
        }
    };
    std::string why;
    if (hosting) {
        NetLink* link = open_host(port, why);
        if (!link) {
            tell(why);
            return nullptr;
        }
        stop_announcing(announcer);
        announcer = announce_home_game(port, announce_why);
        allow_watchers(link, MAX_WATCHERS);
        return link;
    }
    std::string address = host;
    const bool at_home = find_host(address, port);
    NetLink* link = open_join(address.c_str(), port, why);
    if (!link) {
        if (!at_home && !is_ipv4(host)) {
            why += " ani gry o tej nazwie w sieci domowej (paddleball --list-games)";
        }
        tell(why);
        return nullptr;
    }
    return greet(link, host, port, tell, false);
}

// The connection's figures, for a player wondering about their link or
// the measurements: written at the end when PADDLEBALL_NET_FIGURES names a
// file.
struct FigureLog {
    const char* path = std::getenv("PADDLEBALL_NET_FIGURES"); // looked up once
    std::vector<std::string> clock_lines;
    Clock::time_point next{};
};

static void note_clock(FigureLog& log, const Rollback& rb) {
    const Clock::time_point now = Clock::now();
    if (!log.path || now < log.next) {
        return;
    }
    log.next = now + std::chrono::milliseconds(FIGURES_EVERY_MS);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[96];
    std::snprintf(line, sizeof line, "clock %lld.%09ld %u %.2f", static_cast<long long>(ts.tv_sec),
                  ts.tv_nsec, rb.ticks, clock_lead(rb));
    log.clock_lines.push_back(line);
}

static void write_figures(const FigureLog& log, const Rollback& rb, const NetLink* link,
                          double seconds, int quiet_holds, long quiet_longest_ms,
                          uint64_t broker_bytes) {
    if (!log.path || !*log.path) {
        return;
    }
    FILE* f = std::fopen(log.path, "w");
    if (!f) {
        return;
    }
    const NetFigures& g = rb.figures;
    const LinkCounts c = link_counts(link);
    std::fprintf(
        f,
        "seconds %.3f\nticks %u\nconfirmed %u\ncorrections %ld\nticks_rerun %ld\n"
        "deepest %d\ndeepest_us %.1f\nslowest_us %.1f\ncues_heard %ld\ncues_wrong %ld\n"
        "cues_missing %ld\ncues_late %ld\nclock_waits %ld\nstalls %ld\n"
        "bytes_sent %llu\nbytes_received %llu\ndatagrams_sent %llu\n"
        "datagrams_received %llu\nquiet_holds %d\nquiet_longest_ms %ld\nbroker_bytes_sent %llu\n",
        seconds, rb.ticks, rb.confirmed, g.corrections, g.ticks_rerun, g.deepest, g.deepest_us,
        g.slowest_us, g.cues_heard, g.cues_wrong, g.cues_missing, g.cues_late, g.clock_waits,
        g.stalls, static_cast<unsigned long long>(c.bytes_sent),
        static_cast<unsigned long long>(c.bytes_received),
        static_cast<unsigned long long>(c.datagrams_sent),
        static_cast<unsigned long long>(c.datagrams_received), quiet_holds, quiet_longest_ms,
        static_cast<unsigned long long>(broker_bytes));
    for (const std::string& line : log.clock_lines) {
        std::fprintf(f, "%s\n", line.c_str());
    }
    std::fclose(f);
}

struct NetRun {
    NetLink* link = nullptr;
    Rollback rb;
    FigureLog log;
    Clock::time_point started = Clock::now();
    Clock::time_point last_send{};
    Clock::time_point last_heard = Clock::now();
    uint32_t recorded = 0;
    Recorder* recorder = nullptr;
    bool controllers = false;
    bool remote_held = false;
    bool local_held = false;
    bool quiet = false;       // nothing heard for QUIET_HOLD_MS: held on this side
    bool sounds_held = false; // while any of the three holds
    int quiet_holds = 0;
    long quiet_longest_ms = 0;
    int stalled_ticks = 0;
    NetEnd* end = nullptr; // the front end's: the end said in the window
    bool ended = false;    // closed: nothing more to do with the link
    // The host's: the confirmed match as a recording holds it, for its
    // watchers, and the corner line that says how many watch.
    bool streaming = false, stream_ended = false;
    ReplayWriter stream_writer;
    std::vector<uint8_t> stream;
    Broadcast* broadcast = nullptr; // watchers by a code, through the broker
    int watchers_shown = 0;
    std::string watchers_line;
};

// The stream's end, and the last of it to every watcher, before the link
// goes: a match won says its winner (written as its last tick was
// recorded, which may have come with the other's end), a match left says so.
static void end_stream(NetRun& run, int winner) {
    if (!run.streaming) {
        return;
    }
    if (!run.stream_ended) {
        end_replay(run.stream_writer, confirmed_state(run.rb), winner, run.stream);
        run.stream_ended = true;
    }
    feed_watchers(run.link, run.stream);
    broadcast_step(run.broadcast, run.stream);
}

static void feed_and_count_watchers(NetRun& run) {
    if (!run.streaming) {
        return;
    }
    feed_watchers(run.link, run.stream);
    const int n = watcher_count(run.link) + broadcast_step(run.broadcast, run.stream);
    if (n != run.watchers_shown) {
        run.watchers_shown = n;
        run.watchers_line = "Oglądają: " + std::to_string(n);
        set_corner_text(n > 0 ? run.watchers_line.c_str() : nullptr);
    }
}

// Finishing a finished recording (the match won) does nothing.
static void finish_record(NetRun& run) {
    if (run.recorder) {
        finish_recording(*run.recorder, confirmed_state(run.rb), 0);
    }
}

// Every end: the recording finished, the figures written, the other told.
static void finish_run(NetRun& run) {
    finish_record(run);
    end_stream(run, 0);
    set_corner_text(nullptr);
    write_figures(run.log, run.rb, run.link,
                  std::chrono::duration<double>(Clock::now() - run.started).count(),
                  run.quiet_holds, run.quiet_longest_ms, broadcast_bytes(run.broadcast));
}

static void close_run(NetRun& run, EndReason tell) {
    finish_run(run);
    end_link(run.link, tell, CLOSE_LINGER_MS);
    run.link = nullptr;
}

// The end the other side or the link brought: a line and the box, or (the
// front end) the line and the end noted for the window. Returns true.
static bool end_with(NetRun& run, EndReason tell, const std::string& text, int winner = 0) {
    close_run(run, tell);
    say_line(text);
    if (!run.end) {
        quit_with_message(text.c_str());
    }
    run.end->text = text;
    run.end->winner = winner;
    run.ended = true;
    return true;
}

// The host's wait: its window says so, with what the other player needs to
// join; Escape or a signal leaves. True once the other game has greeted
// with the same rules and opened its window.
static bool wait_for_joiner(NetLink* link, int port, const GameAssets& assets,
                            const NetSetup& setup) {
    const NetHello mine = my_hello(rule_sizes(assets));
    std::vector<std::string> lines = {"Czekam na drugiego gracza...", "",
                                      "Port: " + std::to_string(port)};
    const std::vector<std::string> addresses = machine_addresses();
    std::string list;
    for (const std::string& a : addresses) {
        list += (list.empty() ? "" : ", ") + a;
    }
    lines.push_back("Adresy tego komputera: " + (list.empty() ? std::string("brak sieci") : list));
    lines.push_back("");
    const std::string port_option =
        port == NET_DEFAULT_PORT ? std::string() : " --port " + std::to_string(port);
    lines.push_back("Drugi gracz wpisuje: paddleball --join ADRES" + port_option);
    lines.push_back("");
    lines.push_back("Escape kończy.");
    const size_t home_line = lines.size() - 2;
    bool greeted = false;
    for (;;) {
        std::string failure;
        if (setup.online_wait && !setup.online_wait(lines, failure)) {
            end_link(link, EndReason::left, 0);
            say_line(failure);
            if (!setup.end) {
                quit_with_message(failure.c_str(), EXIT_NETWORK);
            }
            setup.end->text = failure;
            return false;
        }
        if (!setup.online_wait) {
            // The name is the daemon's to give, a moment after the start.
            const std::string name = announced_name(announcer);
            lines[home_line] = !name.empty() ? "W sieci domowej: paddleball --join " + name
                               : announcer
                                   ? "Ogłaszam grę w sieci domowej..."
                                   : "Gra niewidoczna w sieci domowej (" + announce_why + ")";
        }
        read_window_input_now();
        const bool escape = setup.escape_pressed ? setup.escape_pressed() : key[KEY_ESC] != 0;
        if (escape || ending_signal() != 0) {
            return false;
        }
        if (setup.watch_code.empty()) {
            draw_lines(assets, lines);
        } else {
            // Watchers by the code: their line above Escape's.
            std::vector<std::string> shown = lines;
            shown.insert(shown.end() - 1, {"Kod dla widzów: " + setup.watch_code,
                                           watch_code_line(setup.watch_code), ""});
            draw_lines(assets, shown);
        }
        broadcast_step(setup.broadcast, {}); // the watchers' word, before the match too
        show_frame_now();
        LinkNews news;
        while (next_news(link, news, 0)) {
            if (news.kind == LinkNewsKind::ended) {
                greeted = false; // that game went; wait for another
                lines[0] = "Czekam na drugiego gracza...";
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
                    lines[0] = "Drugi gracz się łączy...";
                } else if (greeted && decode_start(news.data.data(), news.data.size())) {
                    return true;
                }
            }
        }
        rest(WAIT_LOOK_MS);
    }
}

// A person's controls, either key set and their controller: in a network
// game each player has a keyboard of their own.
static PlayerInput person_input(bool controllers, int side) {
    PlayerInput in{key[KEY_W] || key[KEY_UP], key[KEY_S] || key[KEY_DOWN],
                   key[KEY_F] || key[KEY_SPACE]};
    if (controllers) {
        PlayerInput pads[2];
        bool held[2];
        read_controllers(pads, held);
        if (held[side - 1]) {
            in.up = in.up || pads[side - 1].up;
            in.down = in.down || pads[side - 1].down;
            in.serve = in.serve || pads[side - 1].serve;
        }
    }
    return in;
}

static void play_cues(const GameAssets& assets, const TickCues& cues, bool pause) {
    for (int i = 0; i < cues.points; ++i) {
        play_point_cue(assets);
        if (pause) {
            pause_after_point();
        }
    }
    for (int i = 0; i < cues.hits; ++i) {
        play_hit_cue(assets);
    }
}

// Unreliable as a rule: the next message carries again whatever this one
// loses. The last before this side ends goes reliably, ahead of the end.
static void send_inputs(NetRun& run, bool now, bool reliable = false) {
    const Clock::time_point t = Clock::now();
    if (!now && t - run.last_send < std::chrono::milliseconds(SEND_EVERY_MS)) {
        return;
    }
    NetInputs out;
    if (inputs_to_send(run.rb, out)) {
        send_message(run.link, encode_inputs(out), reliable);
        flush_link(run.link);
        run.last_send = t;
    } else if (t - run.last_send > std::chrono::milliseconds(KEEP_ALIVE_MS)) {
        // Before its first tick (a window inactive as the match began, or
        // the other's) a side has no input to send, and its silence would
        // read as a cut: whether it holds, again, on the reliable channel,
        // where it cannot pass a later change.
        send_message(run.link, encode_hold(run.local_held), true);
        flush_link(run.link);
        run.last_send = t;
    }
}

// The sounds stop while the match is held for any reason, and go on when
// none is left.
static void match_sounds(NetRun& run) {
    const bool hold = run.local_held || run.remote_held || run.quiet;
    if (hold != run.sounds_held) {
        hold ? hold_sounds() : release_held_sounds();
        run.sounds_held = hold;
    }
}

// Noted while the link is quiet, through the last datagram heard, so that
// the longest silence the match came through is in the figures.
static void note_heard(NetRun& run) {
    const Clock::time_point now = Clock::now();
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - run.last_heard).count());
    if (ms > run.quiet_longest_ms) {
        run.quiet_longest_ms = ms;
    }
    run.last_heard = now;
}

static void record_confirmed(NetRun& run);

// Everything the link brought since the last look. True when it ended the
// match.
static bool take_news(NetRun& run, const GameAssets& assets) {
    LinkNews news;
    while (next_news(run.link, news, 0)) {
        if (news.kind == LinkNewsKind::ended) {
            // The last inputs came before the end: a match won is won, and
            // recorded to its last confirmed tick before the recording ends.
            TickCues late;
            correct(run.rb, assets, late);
            record_confirmed(run);
            if (const int winner = confirmed_winner(run.rb)) {
                return end_with(run, EndReason::over, winner_text(winner), winner);
            }
            return end_with(run, EndReason::lost, reason_text(news.reason));
        }
        if (news.kind != LinkNewsKind::message) {
            continue;
        }
        note_heard(run);
        NetInputs in;
        bool held = false;
        if (decode_inputs(news.data.data(), news.data.size(), in)) {
            take_inputs(run.rb, in);
        } else if (decode_hold(news.data.data(), news.data.size(), held)) {
            run.remote_held = held;
            match_sounds(run);
        }
    }
    return false;
}

// The confirmed ticks, to the recording, as they are confirmed.
static void record_confirmed(NetRun& run) {
    Recorder* recorder = run.recorder;
    for (; run.recorded < run.rb.confirmed; ++run.recorded) {
        PlayerInput inputs[2];
        MatchState after;
        int winner = 0;
        confirmed_tick(run.rb, run.recorded, inputs, after, winner);
        if (recorder) {
            record_tick(*recorder, inputs, after);
            if (winner != 0) {
                finish_recording(*recorder, after, winner);
            }
        }
        if (run.streaming && !run.stream_ended) {
            add_replay_tick(run.stream_writer, inputs, after, run.stream);
            if (winner != 0) {
                end_replay(run.stream_writer, after, winner, run.stream);
                run.stream_ended = true;
            }
        }
    }
}

// A quiet link holds the match on this side (the other side, hearing
// nothing either, holds it as well) and data again resumes it; true when
// the silence outlasted QUIET_END_MS and ended the match.
static bool check_silence(NetRun& run) {
    const Clock::duration quiet_for = Clock::now() - run.last_heard;
    if (quiet_for > std::chrono::milliseconds(QUIET_END_MS)) {
        return end_with(run, EndReason::lost, LOST_TEXT);
    }
    const bool quiet = quiet_for > std::chrono::milliseconds(QUIET_HOLD_MS);
    if (quiet == run.quiet) {
        return false;
    }
    run.quiet = quiet;
    if (quiet) {
        ++run.quiet_holds;
    } else {
        // From the same tick: the ticks due while it was quiet are not run.
        speed = 0;
    }
    match_sounds(run);
    return false;
}

// The line while the link is quiet, with the seconds it is still waited
// for; one text for each second, so that the window sees it change.
static const char* quiet_note(const NetRun& run) {
    static std::string notes[QUIET_END_MS / 1000 + 1];
    const long left_ms =
        QUIET_END_MS - static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             Clock::now() - run.last_heard)
                                             .count());
    const int seconds =
        static_cast<int>(std::min<long>(QUIET_END_MS / 1000, (left_ms + 999) / 1000));
    const int at = seconds < 0 ? 0 : seconds;
    if (notes[at].empty()) {
        notes[at] = "Brak połączenia - czekam jeszcze " + std::to_string(at) + " s";
    }
    return notes[at].c_str();
}

// What the link needs while this side is held: the news, the silence, the
// inputs that keep it alive. False when the match ended meanwhile.
static bool look_after_link(NetRun& run, const GameAssets& assets) {
    if (take_news(run, assets) || check_silence(run)) {
        return false;
    }
    feed_and_count_watchers(run);
    send_inputs(run, false);
    return true;
}

static void hold_both(NetRun& run) {
    run.local_held = true;
    send_message(run.link, encode_hold(true), true);
    stop_clock();
    match_sounds(run);
}

static void release_both(NetRun& run) {
    send_message(run.link, encode_hold(false), true);
    run.local_held = false;
    match_sounds(run);
    start_clock();
}

// An inactive window holds the match on both sides: the other is told, and
// the link is looked after while this side waits.
static bool hold_while_inactive(NetRun& run, const GameAssets& assets) {
    hold_both(run);
    while (!window_is_active()) {
        if (ending_signal() != 0 || !look_after_link(run, assets)) {
            return false;
        }
        rest(WAIT_LOOK_MS);
    }
    release_both(run);
    return true;
}

// Escape in the front end: both sides held as for an inactive window while
// the player answers the pause menu. False to leave (or the match ended
// meanwhile).
static bool hold_for_pause(NetRun& run, const GameAssets& assets, const NetSetup& setup) {
    hold_both(run);
    const bool go_on = setup.pause([&] { return look_after_link(run, assets); });
    if (!go_on || run.ended) {
        return false;
    }
    release_both(run);
    speed = 0;
    return true;
}

static void run_due_ticks(NetRun& run, const GameAssets& assets, const NetSetup& setup) {
    const int side = setup.hosting ? 1 : 2;
    while (speed > 0) {
        speed.fetch_sub(1);
        if (run.remote_held || run.quiet) {
            continue;
        }
        if (!can_run_tick(run.rb)) {
            ++run.rb.figures.stalls;
            ++run.stalled_ticks;
            continue;
        }
        if (should_wait_for_clock(run.rb)) {
            continue;
        }
        run.stalled_ticks = 0;
        const PlayerInput mine =
            setup.computer ? computer_decide(*setup.computer, current_state(run.rb), assets)
                           : person_input(run.controllers, side);
        TickCues live;
        run_next_tick(run.rb, assets, mine, live);
        send_inputs(run, true);
        play_cues(assets, live, true);
    }
}

void run_network_game(NetLink* link, int port, MatchState& state, GameAssets& assets,
                      const NetSetup& setup) {
    if (setup.hosting && !setup.rematch && !wait_for_joiner(link, port, assets, setup)) {
        if (!setup.end || setup.end->text.empty()) {
            end_link(link, EndReason::left, CLOSE_LINGER_MS);
        }
        return;
    }
    set_announced_playing(announcer, true);
    if (setup.match_started) {
        setup.match_started();
    }
    if (!setup.hosting) {
        // The host starts when the word arrives, half a round trip from
        // now: so does this side, and the two clocks start together.
        send_message(link, encode_start(), true);
        flush_link(link);
        rest(static_cast<unsigned>(link_round_trip_ms(link) / 2));
    }
    leave_silence_to_game(link);
    write_screen_text_file("match 0:0\n");
    NetRun run;
    run.link = link;
    run.recorder = setup.recorder;
    run.end = setup.end;
    run.broadcast = setup.broadcast;
    init_rollback(run.rb, setup.hosting ? 1 : 2, setup.input_delay, state);
    if (setup.hosting) {
        // Watchers get what a recording of this side would hold.
        ReplayHeader header;
        header.game_version = PADDLEBALL_VERSION;
        header.sizes = rule_sizes(assets);
        header.sides[0].kind = setup.computer ? SideKind::computer : SideKind::person;
        header.sides[1].kind = SideKind::remote;
        start_replay(run.stream_writer, header, run.stream);
        run.streaming = true;
        restart_watchers(link);
    }
    bool controllers_started = false;
    speed = 0; // the match starts now, not when the clock did
    for (;;) {
        if (!window_is_active() && !hold_while_inactive(run, assets)) {
            break;
        }
        read_window_input_now();
        if (setup.escape_pressed && setup.escape_pressed() && !ending_signal()) {
            if (!hold_for_pause(run, assets, setup)) {
                break;
            }
            continue;
        }
        if ((!setup.escape_pressed && key[KEY_ESC]) || ending_signal() != 0) {
            break;
        }
        if (take_news(run, assets) || check_silence(run)) {
            return;
        }
        TickCues late;
        correct(run.rb, assets, late);
        play_cues(assets, late, false);
        if (run.rb.mismatch) {
            end_with(run, EndReason::mismatch,
                     "Gry rozeszły się po " + std::to_string(run.rb.mismatch_tick) +
                         " tickach: mecz przerwany.");
            return;
        }
        record_confirmed(run);
        feed_and_count_watchers(run);
        if (const int winner = confirmed_winner(run.rb)) {
            send_inputs(run, true, true); // the other may still lack the last of them
            if (run.end && setup.keep_link) {
                // The front end's result screen keeps the link for a rematch.
                finish_run(run);
                say_line(winner_text(winner));
                run.end->text = winner_text(winner);
                run.end->winner = winner;
                run.end->link_kept = true;
                state = confirmed_state(run.rb);
                return;
            }
            end_with(run, EndReason::over, winner_text(winner), winner);
            return;
        }
        run_due_ticks(run, assets, setup);
        send_inputs(run, false);
        note_clock(run.log, run.rb);
        state = current_state(run.rb);
        const char* note = run.quiet         ? quiet_note(run)
                           : run.remote_held ? "Drugi gracz wstrzymał grę - czekam"
                           : run.stalled_ticks >= WAIT_NOTE_TICKS ? "Czekam na drugiego gracza..."
                                                                  : nullptr;
        draw_frame(state, assets, note);
        show_frame_now();
        if (!controllers_started) {
            controllers_started = true;
            run.controllers = setup.controllers && start_controllers(setup.hosting, !setup.hosting);
        }
    }
    state = confirmed_state(run.rb);
    if (!run.ended) {
        close_run(run, EndReason::left);
    }
}

bool look_at_rematch(NetLink* link, RematchWait& wait) {
    if (wait.ended) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (now - wait.last_sent > std::chrono::milliseconds(KEEP_ALIVE_MS) ||
        wait.mine != wait.sent_mine) {
        send_message(link, encode_rematch(wait.mine), true);
        flush_link(link);
        wait.last_sent = now;
        wait.sent_mine = wait.mine;
    }
    LinkNews news;
    while (next_news(link, news, 0)) {
        if (news.kind == LinkNewsKind::ended) {
            wait.ended = true;
            wait.text = reason_text(news.reason);
            end_link(link, EndReason::left, 0);
            return false;
        }
        if (news.kind != LinkNewsKind::message) {
            continue;
        }
        wait.last_heard = now;
        bool wanted = false;
        if (decode_rematch(news.data.data(), news.data.size(), wanted)) {
            wait.theirs = wanted;
        } else if (decode_start(news.data.data(), news.data.size())) {
            wait.start_heard = true;
        }
    }
    if (now - wait.last_heard > std::chrono::milliseconds(QUIET_END_MS)) {
        wait.ended = true;
        wait.text = LOST_TEXT;
        end_link(link, EndReason::lost, 0);
        return false;
    }
    return true;
}

bool rematch_agreed(const RematchWait& wait, bool hosting) {
    // The joining side starts it (its word, as for the first match) once
    // both have chosen it; the host once that word has come, which the
    // joining side sends only then.
    return !wait.ended && wait.mine && (hosting ? wait.start_heard : wait.theirs);
}

void leave_kept_link(NetLink* link) {
    end_link(link, EndReason::left, CLOSE_LINGER_MS);
}
