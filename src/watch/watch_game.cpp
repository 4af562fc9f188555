// The watcher's loop. The host sends its stream of the match in order, each
// message at the offset it belongs at; the stream so far is read again
// whenever a whole piece of it has come (a match is a few kilobytes), and
// the cursor put back where the picture stands.
#include "watch_game.h"

#include "arcade.h"
#include "atomic_file.h"
#include "clock.h"
#include "code_watch.h"
#include "ending_signals.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "replay_file.h"
#include "tick_loop.h"
#include "translation.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static const int QUIET_END_MS = 10000; // nothing from the host this long: it is gone
// Through the broker the match comes as it grows, and at least every 20 s
// while it is held: a longer silence than that.
static const int BROKER_QUIET_END_MS = 25000;

struct Watching {
    NetLink* link = nullptr;
    CodeWatch* by_code = nullptr;
    std::vector<uint8_t> bytes;
    Replay replay;
    bool have = false; // a header has come and been read
    ReplayCursor cursor;
    uint32_t played = 0;
    bool started = false;
    bool stalled = false; // played to the last tick that came: waiting for the next segment
    int hold = 0;         // ticks still waited before the picture moves on
    std::string record_path;
    bool over = false;
    std::string end_line; // the winner's, or why the watching ended
    bool held = false;    // the host says the match is held: its stream stands still
};

static void keep_recording(const Watching& w) {
    if (w.record_path.empty() || !w.have) {
        return;
    }
    std::string why;
    if (!write_file_atomically(w.record_path, std::string(w.bytes.begin(), w.bytes.end()), why)) {
        // TRANSLATORS: the recording's path, then the system's reason.
        say_line(fill(tr("nie mogę zapisać nagrania %s (%s)"), w.record_path.c_str(), why.c_str()));
    }
}

static void leave(Watching& w) {
    keep_recording(w);
    close_link(w.link, EndReason::left, 200);
    close_code_watch(w.by_code);
}

// The first end is the one said; whatever was under way stops at w.over.
static void end_watching(Watching& w, const std::string& line) {
    if (!w.over) {
        w.over = true;
        w.end_line = line;
    }
}

// The cursor where the picture stands, in the stream as now read.
static void reposition(Watching& w) {
    start_cursor(w.cursor, w.replay);
    PlayerInput skip[2];
    for (uint32_t i = 0; i < w.played && next_replay_tick(w.cursor, skip); ++i) {
    }
}

// One message of the stream: true when a whole piece came with it.
static bool take_piece(Watching& w, const std::vector<uint8_t>& m) {
    if (m.size() < WATCH_HEAD) {
        return false;
    }
    const size_t offset = static_cast<size_t>(m[1]) | static_cast<size_t>(m[2]) << 8 |
                          static_cast<size_t>(m[3]) << 16 | static_cast<size_t>(m[4]) << 24;
    if (offset != w.bytes.size() || w.bytes.size() + m.size() > REPLAY_MAX_BYTES) {
        end_watching(w, tr("Transmisja meczu przyszła pomieszana: oglądanie przerwane."));
        return false;
    }
    w.held = m[0] == WATCH_HELD && m.size() == WATCH_HEAD;
    w.bytes.insert(w.bytes.end(), m.begin() + WATCH_HEAD, m.end());
    return m[0] == 1;
}

// The match so far, as published through the broker: true when it is more
// than what came before. An older one is passed over; one that is not this
// match's stream grown ends the watching.
static bool take_whole(Watching& w, const std::vector<uint8_t>& stream) {
    const size_t both = std::min(stream.size(), w.bytes.size());
    if (!std::equal(stream.begin(), stream.begin() + static_cast<long>(both), w.bytes.begin())) {
        end_watching(w, tr("Transmisja meczu przyszła pomieszana: oglądanie przerwane."));
        return false;
    }
    if (stream.size() <= w.bytes.size()) {
        return false;
    }
    w.bytes = stream;
    return true;
}

static void read_stream(Watching& w, MatchState& state, const GameAssets& assets) {
    Replay r;
    std::string why;
    if (parse_replay(w.bytes, r, why) != ReplayProblem::none) {
        // TRANSLATORS: what is wrong with the stream, in the game's words.
        end_watching(w, fill(tr("Transmisja meczu jest uszkodzona (%s): oglądanie przerwane."),
                             why.c_str()));
        return;
    }
    if (!(r.header.sizes == rule_sizes(assets))) {
        end_watching(w, tr("Mecz jest grany z obrazkami innej wielkości niż tutaj: nie da się go "
                           "oglądać."));
        return;
    }
    if (r.header.rules == Rules::arcade && !arcade_accepts(rule_sizes(assets))) {
        end_watching(w, arcade_refusal(rule_sizes(assets)));
        return;
    }
    if (w.have && (r.ticks < w.played || r.header.rules != w.replay.header.rules)) {
        end_watching(w, tr("Transmisja meczu nie zgadza się z tym, co już pokazano: oglądanie "
                           "przerwane."));
        return;
    }
    if (!w.have) {
        state.rules = r.header.rules; // the match's, from its first tick
    }
    w.replay = std::move(r);
    w.have = true;
    reposition(w);
}

// One tick of the match as the stream has it; false past its last.
static bool play_one(Watching& w, MatchState& state, const GameAssets& assets, bool silent) {
    PlayerInput in[2];
    if (!next_replay_tick(w.cursor, in)) {
        return false;
    }
    TickInput input;
    input.p1 = &in[0];
    input.p2 = &in[1];
    TickEvents events;
    if (silent) {
        input.silent = &events;
    }
    play_tick(state, assets, input);
    ++w.played;
    uint32_t hash = 0;
    if (segment_ended(w.cursor, hash) && hash != state_hash(state)) {
        // TRANSLATORS: a tick is a hundredth of a second of the match.
        end_watching(w, fill(tr("Transmisja meczu nie zgadza się z zasadami od ticku %u: "
                                "oglądanie przerwane."),
                             static_cast<unsigned>(w.played)));
        return false;
    }
    return true;
}

// A watching's turn on the one loop: what it takes from the host before
// the ticks, and what it shows after them.
struct WatchTurn {
    Watching w;
    MatchState& state;
    const GameAssets& assets;
    Clock::time_point last_heard = Clock::now();
    bool link_over = false;
    bool left = false; // the player left (Escape, a signal)
    std::string lead_line{};
    // The measurements' figure: from the link to the first frame of the match.
    Clock::time_point joined = Clock::now();
    const char* figures = std::getenv("PADDLEBALL_NET_FIGURES");
    bool first_shown = false;
    bool drawn = false;
    const char* last_note = nullptr;
};

static bool look_before_ticks(WatchTurn& t) {
    Watching& w = t.w;
    MatchState& state = t.state;
    const GameAssets& assets = t.assets;
    read_window_input_if_any();
    if (key[KEY_ESC] || ending_signal() != 0) {
        t.left = true;
        return false;
    }
    LinkNews news;
    bool whole = false;
    std::vector<uint8_t> published;
    if (w.by_code && code_watch_step(w.by_code, published)) {
        t.last_heard = Clock::now();
        whole = take_whole(w, published);
    }
    while (!w.over && next_news(w.link, news, 0)) {
        if (news.kind == LinkNewsKind::ended) {
            if (whole) {
                read_stream(w, state,
                            assets); // the end of the match came before the end of the link
                whole = false;
            }
            if (news.reason == EndReason::behind) {
                end_watching(w, tr("Ta gra nie nadążała za meczem: gospodarz przestał jej go "
                                   "wysyłać."));
            }
            if (news.reason == EndReason::full) {
                end_watching(w, tr("Ten mecz ogląda już tylu, ilu gospodarz przyjmuje."));
            }
            if (!w.replay.finished) {
                end_watching(w, tr("Mecz się urwał: gospodarz wyszedł albo połączenie "
                                   "zostało zerwane."));
            }
            t.link_over = true; // the whole match is here: played to its end
            break;
        }
        if (news.kind == LinkNewsKind::message) {
            t.last_heard = Clock::now();
            whole = take_piece(w, news.data) || whole;
        }
    }
    if (whole && !w.over) {
        read_stream(w, state, assets);
        // Through the broker nothing follows the match's end: the host
        // has gone, and the silence after it is no fault.
        t.link_over = t.link_over || (w.by_code && w.replay.finished);
    }
    if (!t.link_over &&
        Clock::now() - t.last_heard >
            std::chrono::milliseconds(w.by_code && w.have ? BROKER_QUIET_END_MS : QUIET_END_MS)) {
        end_watching(w, w.by_code && !w.have
                            ? tr("Nikt teraz nie nadaje meczu z tym kodem dla widzów.")
                            : tr("Połączenie z meczem zostało zerwane."));
    }
    if (w.over) {
        return false;
    }
    // Coming late: the present moment at once, the ticks before run
    // through the rules unseen and unheard.
    if (!w.started && w.have && (w.replay.ticks > 0 || w.replay.finished)) {
        const uint32_t to = w.replay.ticks > WATCH_LEAD_TICKS && !w.replay.finished
                                ? w.replay.ticks - WATCH_LEAD_TICKS
                                : 0;
        while (w.played < to && play_one(w, state, assets, true)) {
        }
        w.started = true;
        w.hold = std::max(0, WATCH_LEAD_TICKS - static_cast<int>(w.replay.ticks - w.played));
        match_starts_now();
    }
    if (w.stalled && w.replay.ticks > w.played) {
        // The next segment: waited for until the lead is back.
        w.stalled = false;
        w.hold = std::max(0, WATCH_LEAD_TICKS - static_cast<int>(w.replay.ticks - w.played));
    }
    return true;
}

// False once the watching is over.
static bool run_due_tick(WatchTurn& t) {
    Watching& w = t.w;
    if (!w.started || w.stalled) {
        return true;
    }
    if (w.hold > 0 && !w.replay.finished) {
        --w.hold;
        return true;
    }
    if (!play_one(w, t.state, t.assets, false) && !w.over) {
        if (w.replay.finished) {
            end_watching(w, w.replay.winner ? winner_text(w.replay.winner)
                                            : tr("Mecz przerwany: gracz wyszedł."));
        }
        w.stalled = true; // the next segment is not here yet
    }
    return !w.over;
}

static void after_ticks(WatchTurn& t, bool ran) {
    Watching& w = t.w;
    // TRANSLATORS: a direct watcher's note while the players' match is held
    // (a window left, the pause menu open).
    const char* note = w.held && (w.stalled || !w.started) ? tr("Gracz wstrzymał mecz - czekam")
                       : !w.started || w.stalled || w.hold > 0 ? tr("Czekam na mecz...")
                                                               : nullptr;
    set_corner_text(w.started ? t.lead_line.c_str() : nullptr);
    if (t.drawn && !ran && note == t.last_note) {
        return; // the same picture
    }
    draw_frame(t.state, t.assets, note);
    show_frame_now();
    t.drawn = true;
    t.last_note = note;
    if (w.started && !t.first_shown) {
        t.first_shown = true;
        if (t.figures && *t.figures) {
            if (FILE* f = std::fopen(t.figures, "w")) {
                std::fprintf(
                    f, "first_frame_ms %lld\nticks_at_join %u\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::now() - t.joined)
                                               .count()),
                    w.replay.ticks);
                std::fclose(f);
            }
        }
    }
}

std::string watcher_lead_line() {
    // TRANSLATORS: in the corner of the match's bar, which holds 20
    // characters in all: a watcher sees the match live, so many seconds
    // behind its players.
    return fill(tr("Na żywo, %d s za grą"), WATCH_LEAD_TICKS / 100);
}

std::string watch_network_game(NetLink* link, CodeWatch* by_code, MatchState& state,
                               GameAssets& assets, const std::string& record_path) {
    leave_silence_to_game(link);
    WatchTurn turn{Watching{}, state, assets};
    turn.w.link = link;
    turn.w.by_code = by_code;
    turn.w.record_path = record_path;
    turn.lead_line = watcher_lead_line();
    write_screen_text_file("watch\n");
    WatchTurn* t = &turn;
    TickLoop loop;
    loop.look = [t] { return look_before_ticks(*t); };
    loop.tick = [t] { return run_due_tick(*t); };
    loop.draw = [t](bool ran) { after_ticks(*t, ran); };
    loop.watched = [t](std::vector<int>& fds) { fds = link_descriptors(t->w.link); };
    match_starts_now();
    run_tick_loop(loop);
    leave(turn.w);
    set_corner_text(nullptr);
    if (turn.left) {
        return "";
    }
    say_line(turn.w.end_line);
    return turn.w.end_line;
}
