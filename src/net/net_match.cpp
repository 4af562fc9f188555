// The network match on this side: the ticks run at once with this side's
// keys and a guess of the other's, put right as the other's come
// (rollback.h); the holds (a window inactive, a pause, a quiet link), and
// every way the match ends.
#include "net_phases.h"
#include "net_run.h"

#include "broadcast.h"
#include "clock.h"
#include "controller_input.h"
#include "cues.h"
#include "ending_signals.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "sound_setup.h"
#include "tick_loop.h"
#include "translation.h"
#include "window_focus.h"
#include "x11_window.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cstring>
#include <string>

static const int SEND_EVERY_MS = 10;   // inputs go at least this often, new or not
static const int WAIT_NOTE_TICKS = 20; // a stall this long is shown on the screen

// Finishing a finished recording (the match won) does nothing.
static void finish_record(NetRun& run) {
    if (run.recorder) {
        finish_recording(*run.recorder, confirmed_state(run.rb), 0);
    }
}

// Every end: the recording finished, the figures written, the other told.
// The ticks confirmed since the last look go to the recording and the
// stream first, so that the end's state is the state after their last tick.
static void finish_run(NetRun& run) {
    record_confirmed(run);
    finish_record(run);
    end_stream(run, 0);
    set_corner_text(nullptr);
    if (run.setup && run.setup->relay_figures) {
        for (const std::string& line : run.setup->relay_figures()) {
            note_figure(run.log, line);
        }
    }
    write_figures(run.log, run.rb, run.link,
                  std::chrono::duration<double>(Clock::now() - run.started).count(),
                  run.quiet_holds, run.quiet_longest_ms, broadcast_bytes(run.broadcast));
}

static void close_run(NetRun& run, EndReason tell) {
    finish_run(run);
    end_link(run.link, tell, CLOSE_LINGER_MS);
    run.link = nullptr;
}

// A rated match's result, told once.
static void tell_result(NetRun& run, bool won) {
    if (!run.rated && run.setup && run.setup->rated) {
        run.rated = true;
        run.setup->rated(won);
    }
}

static void tell_winner(NetRun& run, int winner) {
    tell_result(run, winner == (run.setup && run.setup->hosting ? 1 : 2));
}

// The end the other side or the link brought: a line and the box, or (the
// front end) the line and the end noted for the window. Returns true.
static bool end_with(NetRun& run, EndReason tell, const std::string& said, int winner = 0) {
    // A match by a code lost while the broker carried it, the broker's
    // connection down: the line names the broker.
    const std::string lost_by_path = tell == EndReason::lost && run.setup && run.setup->lost_text
                                         ? run.setup->lost_text()
                                         : std::string();
    const std::string text = lost_by_path.empty() ? said : lost_by_path;
    if (winner) {
        tell_winner(run, winner);
    }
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

// A match with a stranger held from its start: the time it may wait for
// the other (or this side) to come to the window.
static bool held_from_start(const NetRun& run) {
    return run.setup && run.setup->held_from_start_most_ms > 0 && run.rb.confirmed == 0;
}

static const char* const GIVEN_UP_TEXT =
    // TRANSLATORS: a match with a stranger that one of the two never came
    // to the window for; the search goes on.
    TR_NOOP("Mecz nie zaczął się w ciągu 15 s: jeden z graczy był z dala od gry.");

// The match given up, unrated: nobody won. Returns true.
static bool end_given_up(NetRun& run, EndReason tell) {
    run.rated = true;
    if (run.end) {
        run.end->given_up = true;
    }
    return end_with(run, tell, tr(GIVEN_UP_TEXT));
}

// Held from its start too long: given up on both sides, the other told as
// of this side leaving before the first tick. True when it was.
static bool give_up_if_held_too_long(NetRun& run, bool held) {
    if (!held || !held_from_start(run) ||
        Clock::now() - run.started <
            std::chrono::milliseconds(run.setup->held_from_start_most_ms)) {
        return false;
    }
    return end_given_up(run, EndReason::left);
}

// A match by a code: each move of its path to the figures, with its tick,
// and the corner's line of how it travels.
static void note_path(NetRun& run) {
    if (run.setup->path_moves) {
        for (const std::string& move : run.setup->path_moves()) {
            note_figure(run.log, "path_" + move + " " + std::to_string(run.rb.ticks));
        }
    }
    show_corner(run, false);
}

// A person's controls, either key set and their controller: in a network
// game each player has a keyboard of their own.
static PlayerInput person_input(bool controllers, int side) {
    PlayerInput in{key[KEY_W] || key[KEY_UP], key[KEY_S] || key[KEY_DOWN],
                   key[KEY_F] || key[KEY_SPACE]};
    if (controllers) {
        PadControls pads[2];
        bool held[2];
        read_controllers(pads, held);
        if (held[side - 1]) {
            const PlayerInput pad = player_input_of(pads[side - 1]);
            in.up = in.up || pad.up;
            in.down = in.down || pad.down;
            in.serve = in.serve || pad.serve;
        }
    }
    return in;
}

static void play_cues(const GameAssets& assets, const TickCues& cues, bool pause) {
    for (int i = 0; i < cues.points; ++i) {
        play_point_cue(assets, cues.point_voice);
        if (pause) {
            pause_after_point();
        }
    }
    for (int i = 0; i < cues.hits; ++i) {
        play_hit_cue(assets, cues.hit_voice);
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
            if (news.reason == EndReason::left && held_from_start(run)) {
                return end_given_up(run, EndReason::lost); // as this side would have
            }
            if (news.reason == EndReason::left) {
                tell_result(run, true); // the other left mid-match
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

// A quiet link holds the match on this side (the other side, hearing
// nothing either, holds it as well) and data again resumes it; true when
// the silence outlasted QUIET_END_MS and ended the match.
static bool check_silence(NetRun& run) {
    const Clock::duration quiet_for = Clock::now() - run.last_heard;
    if (quiet_for > std::chrono::milliseconds(QUIET_END_MS)) {
        return end_with(run, EndReason::lost, tr(LOST_TEXT));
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
        forget_time_held();
    }
    match_sounds(run);
    return false;
}

// The line while the link is quiet, with the seconds it is still waited
// for; one text for each second (and language), so that the window sees
// it change.
static const char* quiet_note(const NetRun& run) {
    static std::string texts[LANGUAGES][QUIET_END_MS / 1000 + 1];
    std::string* notes = texts[static_cast<int>(language_in_use())];
    const long left_ms =
        QUIET_END_MS - static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             Clock::now() - run.last_heard)
                                             .count());
    const int seconds =
        static_cast<int>(std::min<long>(QUIET_END_MS / 1000, (left_ms + 999) / 1000));
    const int at = seconds < 0 ? 0 : seconds;
    if (notes[at].empty()) {
        // TRANSLATORS: the match's bar while the other side is silent; the
        // seconds the game still waits before it ends the match.
        notes[at] = fill(tr("Brak połączenia - czekam jeszcze %d s"), at);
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
        if (ending_signal() != 0 || !look_after_link(run, assets) ||
            give_up_if_held_too_long(run, true)) {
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
    forget_time_held();
    return true;
}

// One due tick: held or stalled, it lets the clock's tick go by.
static void run_due_tick(NetRun& run, const GameAssets& assets, const NetSetup& setup) {
    if (run.remote_held || run.quiet) {
        return;
    }
    if (!can_run_tick(run.rb)) {
        ++run.rb.figures.stalls;
        ++run.stalled_ticks;
        return;
    }
    if (should_wait_for_clock(run.rb)) {
        return;
    }
    run.stalled_ticks = 0;
    const PlayerInput mine = setup.computer
                                 ? computer_decide(*setup.computer, current_state(run.rb), assets)
                                 : person_input(run.controllers, setup.hosting ? 1 : 2);
    TickCues live;
    run_next_tick(run.rb, assets, mine, live);
    send_inputs(run, true);
    play_cues(assets, live, true);
}

// A turn of the match on the one loop: its look before the ticks, and what
// it does and draws after them.
struct NetTurn {
    NetRun& run;
    MatchState& state;
    const GameAssets& assets;
    const NetSetup& setup;
    bool over = false; // ended inside the turn: the link closed, the end said
    bool controllers_started = false;
    bool drawn = false;
    MatchState last_drawn{};
    const char* last_note = nullptr;
    std::string last_corner{};
};

// False to leave: the player left (over false), or the match ended here.
static bool look_before_ticks(NetTurn& t) {
    NetRun& run = t.run;
    const NetSetup& setup = t.setup;
    if (!window_is_active() && !hold_while_inactive(run, t.assets)) {
        return false;
    }
    read_window_input_if_any();
    if (setup.escape_pressed && setup.escape_pressed() && !ending_signal()) {
        if (!hold_for_pause(run, t.assets, setup)) {
            return false;
        }
        t.drawn = false; // the pause menu stood over the field
    }
    if ((!setup.escape_pressed && key[KEY_ESC]) || ending_signal() != 0) {
        return false;
    }
    if (take_news(run, t.assets) || check_silence(run) ||
        give_up_if_held_too_long(run, run.remote_held)) {
        t.over = true;
        return false;
    }
    // A move of the path came with what was just read: it is noted at
    // the tick the match stands at, before the ticks due now run.
    note_path(run);
    TickCues late;
    correct(run.rb, t.assets, late);
    play_cues(t.assets, late, false);
    if (run.rb.mismatch) {
        end_with(run, EndReason::mismatch,
                 // TRANSLATORS: a tick is a hundredth of a second of the match.
                 fill(trn("Gry rozeszły się po %u ticku: mecz przerwany.",
                          "Gry rozeszły się po %u tickach: mecz przerwany.",
                          "Gry rozeszły się po %u tickach: mecz przerwany.", run.rb.mismatch_tick),
                      static_cast<unsigned>(run.rb.mismatch_tick)));
        t.over = true;
        return false;
    }
    record_confirmed(run);
    feed_and_count_watchers(run);
    if (const int winner = confirmed_winner(run.rb)) {
        send_inputs(run, true, true); // the other may still lack the last of them
        t.over = true;
        if (run.end && setup.keep_link) {
            // The front end's result screen keeps the link for a rematch.
            tell_winner(run, winner);
            finish_run(run);
            say_line(winner_text(winner));
            run.end->text = winner_text(winner);
            run.end->winner = winner;
            run.end->link_kept = true;
            t.state = confirmed_state(run.rb);
            return false;
        }
        end_with(run, EndReason::over, winner_text(winner), winner);
        return false;
    }
    return true;
}

// The frame, when the ticks, a correction, the note or the corner changed
// what it shows; the controllers once the first is on the screen.
static void after_ticks(NetTurn& t, bool ran) {
    NetRun& run = t.run;
    send_inputs(run, false);
    note_clock(run.log, run.rb);
    t.state = current_state(run.rb);
    const char* note = run.quiet ? quiet_note(run)
                       : run.remote_held && held_from_start(run)
                           // TRANSLATORS: the other side of a match with a stranger has
                           // not come to its window since the match was found.
                           ? tr("Czekam, aż przeciwnik podejdzie do gry (najwyżej 15 s)")
                           : run.remote_held ? tr("Drugi gracz wstrzymał grę - czekam")
                             : run.stalled_ticks >= WAIT_NOTE_TICKS
                                 ? tr("Czekam na drugiego gracza...")
                                 : nullptr;
    // The state is a plain record copied whole: alike byte for byte, the
    // same picture.
    const bool same = t.drawn && !ran && note == t.last_note && run.corner_line == t.last_corner &&
                      std::memcmp(&t.state, &t.last_drawn, sizeof t.state) == 0;
    if (!same) {
        draw_frame(t.state, t.assets, note);
        show_frame_now();
        t.drawn = true;
        t.last_drawn = t.state;
        t.last_note = note;
        t.last_corner = run.corner_line;
    }
    if (!t.controllers_started) {
        t.controllers_started = true;
        run.controllers =
            t.setup.controllers && start_controllers(t.setup.hosting, !t.setup.hosting);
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
    announce_match_begun();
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
    run.setup = &setup;
    run.path_text = setup.path_text;
    run.arcade = state.rules == Rules::arcade;
    run.recorder = setup.recorder;
    run.end = setup.end;
    run.broadcast = setup.broadcast;
    init_rollback(run.rb, setup.hosting ? 1 : 2, setup.input_delay, state);
    if (setup.hosting) {
        // Watchers get what a recording of this side would hold.
        ReplayHeader header;
        header.game_version = PADDLEBALL_VERSION;
        header.sizes = rule_sizes(assets);
        header.rules = state.rules;
        header.sides[0].kind = setup.computer ? SideKind::computer : SideKind::person;
        header.sides[1].kind = SideKind::remote;
        start_replay(run.stream_writer, header, run.stream);
        run.streaming = true;
        restart_watchers(link);
    }
    NetTurn turn{run, state, assets, setup};
    NetTurn* t = &turn;
    TickLoop loop;
    loop.look = [t] { return look_before_ticks(*t); };
    loop.tick = [t] {
        run_due_tick(t->run, t->assets, t->setup);
        return true;
    };
    loop.draw = [t](bool ran) { after_ticks(*t, ran); };
    loop.watched = [t](std::vector<int>& fds) { fds = link_descriptors(t->run.link); };
    match_starts_now(); // not when the clock did
    run_tick_loop(loop);
    if (turn.over) {
        return;
    }
    state = confirmed_state(run.rb);
    if (!run.ended) {
        tell_result(run, false); // this side left mid-match
        close_run(run, EndReason::left);
    }
}
