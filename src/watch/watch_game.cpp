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
static const int LOOK_MS = 5;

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
        end_watching(w, tr("Transmisja meczu się cofnęła: oglądanie przerwane."));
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

std::string watch_network_game(NetLink* link, CodeWatch* by_code, MatchState& state,
                               GameAssets& assets, const std::string& record_path) {
    leave_silence_to_game(link);
    Watching w;
    w.link = link;
    w.by_code = by_code;
    w.record_path = record_path;
    Clock::time_point last_heard = Clock::now();
    bool link_over = false;
    // TRANSLATORS: the seconds the watcher sees the match after its players.
    const std::string lead_line =
        fill(tr("Oglądasz mecz na żywo, ok. %d s za graczami"), WATCH_LEAD_TICKS / 100);
    write_screen_text_file("watch\n");
    // The measurements' figure: from the link to the first frame of the match.
    const Clock::time_point joined = Clock::now();
    const char* figures = std::getenv("PADDLEBALL_NET_FIGURES");
    bool first_shown = false;
    speed = 0;
    while (!w.over) {
        read_window_input_now();
        if (key[KEY_ESC] || ending_signal() != 0) {
            leave(w);
            set_corner_text(nullptr);
            return "";
        }
        LinkNews news;
        bool whole = false;
        std::vector<uint8_t> published;
        if (by_code && code_watch_step(by_code, published)) {
            last_heard = Clock::now();
            whole = take_whole(w, published);
        }
        while (!w.over && next_news(link, news, 0)) {
            if (news.kind == LinkNewsKind::ended) {
                if (whole) {
                    read_stream(w, state,
                                assets); // the end of the match came before the end of the link
                    whole = false;
                }
                if (news.reason == EndReason::behind) {
                    end_watching(w, tr("Ta gra nie nadążała za meczem: gospodarz przestał ją "
                                       "karmić."));
                }
                if (news.reason == EndReason::full) {
                    end_watching(w, tr("Ten mecz ogląda już tylu, ilu gospodarz przyjmuje."));
                }
                if (!w.replay.finished) {
                    end_watching(w, tr("Mecz się urwał: gospodarz wyszedł albo połączenie "
                                       "zostało zerwane."));
                }
                link_over = true; // the whole match is here: played to its end
                break;
            }
            if (news.kind == LinkNewsKind::message) {
                last_heard = Clock::now();
                whole = take_piece(w, news.data) || whole;
            }
        }
        if (whole && !w.over) {
            read_stream(w, state, assets);
            // Through the broker nothing follows the match's end: the host
            // has gone, and the silence after it is no fault.
            link_over = link_over || (by_code && w.replay.finished);
        }
        if (!link_over &&
            Clock::now() - last_heard >
                std::chrono::milliseconds(by_code && w.have ? BROKER_QUIET_END_MS : QUIET_END_MS)) {
            end_watching(w, by_code && !w.have
                                ? tr("Nikt teraz nie nadaje meczu z tym kodem dla widzów.")
                                : tr("Połączenie z meczem zostało zerwane."));
        }
        if (w.over) {
            break;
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
            speed = 0;
        }
        if (w.stalled && w.replay.ticks > w.played) {
            // The next segment: waited for until the lead is back.
            w.stalled = false;
            w.hold = std::max(0, WATCH_LEAD_TICKS - static_cast<int>(w.replay.ticks - w.played));
        }
        while (speed > 0 && !w.over) {
            speed.fetch_sub(1);
            if (!w.started || w.stalled) {
                continue;
            }
            if (w.hold > 0 && !w.replay.finished) {
                --w.hold;
                continue;
            }
            if (!play_one(w, state, assets, false) && !w.over) {
                if (w.replay.finished) {
                    end_watching(w, w.replay.winner ? winner_text(w.replay.winner)
                                                    : tr("Mecz przerwany: gracz wyszedł."));
                }
                w.stalled = true; // the next segment is not here yet
            }
        }
        if (w.over) {
            break;
        }
        draw_frame(state, assets,
                   !w.started || w.stalled || w.hold > 0 ? tr("Czekam na mecz...") : nullptr);
        set_corner_text(w.started ? lead_line.c_str() : nullptr);
        show_frame_now();
        if (w.started && !first_shown) {
            first_shown = true;
            if (figures && *figures) {
                if (FILE* f = std::fopen(figures, "w")) {
                    std::fprintf(f, "first_frame_ms %lld\nticks_at_join %u\n",
                                 static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now() - joined)
                                         .count()),
                                 w.replay.ticks);
                    std::fclose(f);
                }
            }
        }
        rest(LOOK_MS);
    }
    leave(w);
    set_corner_text(nullptr);
    say_line(w.end_line);
    return w.end_line;
}
