// A match and a recording played from the front end: the same loop the
// command line's game turns, with the player's keys and volumes, Escape
// opening a pause menu over the field, and the end shown in the window.
#include "match_screen.h"

#include "arcade.h"
#include "auto_memory_file.h"
#include "clock.h"
#include "computer.h"
#include "cues.h"
#include "data_folder.h"
#include "ending_signals.h"
#include "main_loop.h"
#include "match.h"
#include "quit.h"
#include "render.h"
#include "replay.h"
#include "show.h"
#include "sound_setup.h"
#include "translation.h"

#include <allegro.h>
#include <cstdio>

// Plays live matches and recordings for the menus. play_match and watch_replay each fill a
// LoopSetup with pointers to their own locals, start the clock, and turn run_loop_turn until it
// returns false. They then read the LoopEnd and the ending signal to tell a finished game, shown
// by result_menu, from one that was left, which may pass through pause_menu first. The clock is
// shared: start_playing must come before the turns, and the clock is stopped again before either
// function returns.
static const int SPEEDS[] = {1, 2, 4, 8};

// The clock runs only while a match does; each begins with no tick due.
static void start_playing() {
    match_starts_now();
    start_clock();
}

// The pause: the clock and the sounds held, a menu over the field. True to
// go on playing; else `next` says where to.
enum class PauseAnswer { resume, again, menu };
// The state is handed to ask so the field stays visible behind the menu. Only the resume path
// restarts the clock; after the other two answers it stays stopped.
static PauseAnswer pause_menu(FrontEnd& fe, const MatchState& state, bool can_restart) {
    stop_clock();
    hold_sounds();
    // Numbered from 1, so no item shares the 0 that a default MenuAnswer carries.
    enum { RESUME = 1, AGAIN, TO_MENU };
    Menu menu;
    menu.title = tr("Pauza");
    menu.over_field = true;
    menu.items.push_back({tr("Wznów"), "", RESUME});
    if (can_restart) {
        menu.items.push_back({tr("Od nowa"), "", AGAIN});
    }
    menu.items.push_back({tr("Menu"), "", TO_MENU});
    // Answers that settle nothing, such as moved, left or right, ask again.
    for (;;) {
        const MenuAnswer a = ask(fe, menu, &state);
        if (fe.leaving || (a.kind == MenuAnswerKind::chose && a.action == TO_MENU)) {
            release_held_sounds();
            return PauseAnswer::menu;
        }
        if (a.kind == MenuAnswerKind::chose && a.action == AGAIN) {
            release_held_sounds();
            return PauseAnswer::again;
        }
        if (a.kind == MenuAnswerKind::back ||
            (a.kind == MenuAnswerKind::chose && a.action == RESUME)) {
            release_held_sounds();
            // Presses still queued from the menu are dropped; an Escape among them would open the
            // pause again on the next turn.
            forget_menu_events();
            write_screen_text_file("match\n");
            start_playing();
            return PauseAnswer::resume;
        }
    }
}

// The end of a match in the window: the winner's text as the game has
// always said it, the final score, and what next.
static AfterMatch result_menu(FrontEnd& fe, const MatchState& state, const char* title,
                              bool can_rematch) {
    enum { REMATCH = 1, TO_MENU };
    Menu menu;
    menu.title = title;
    menu.lines = {score_line(state)};
    // Index of the score in lines. The longest rally is appended after it, so the score keeps
    // index 0.
    menu.large_line = 0;
    // An arcade match's longest rally, as its show counted it.
    if (state.rules == Rules::arcade && match_show() && state.show.longest > 0) {
        char longest[96];
        std::snprintf(longest, sizeof longest, tr("Najdłuższa wymiana: %d"), state.show.longest);
        menu.lines.push_back(longest);
    }
    if (can_rematch) {
        menu.items.push_back({tr("Rewanż"), "", REMATCH});
    }
    menu.items.push_back({tr("Menu"), "", TO_MENU});
    // Keys hit in the last moments of play would otherwise answer this menu before it is seen: an
    // Enter would choose the first item, the rematch when there is one.
    forget_menu_events();
    for (;;) {
        const MenuAnswer a = ask(fe, menu);
        if (fe.leaving || a.kind == MenuAnswerKind::back) {
            return AfterMatch::menu;
        }
        if (a.kind == MenuAnswerKind::chose) {
            return a.action == REMATCH ? AfterMatch::rematch : AfterMatch::menu;
        }
    }
}

// "Nagrywaj każdy mecz": into the data folder, as --record without a name.
Rules menu_rules(const FrontEnd& fe) {
    // computer_menu asks this too when it looks up what auto learnt, so the memory belongs to the
    // same rules play_match starts with. The setting itself is left as it is.
    const bool fits = arcade_accepts(rule_sizes(*fe.assets));
    return fe.settings.rules == Rules::arcade && fits ? Rules::arcade : Rules::classic;
}

bool start_recording_if_kept(FrontEnd& fe, const ReplaySide& left, const ReplaySide& right,
                             Rules rules, Recorder& recorder) {
    if (!fe.settings.record_matches) {
        return false;
    }
    std::string why;
    const std::string path = new_replay_path(why);
    // An empty path means failure, with the reason in why. The player is told and the match goes
    // on without a recorder.
    if (path.empty()) {
        say_line(fill(tr("nie mogę nagrywać (%s); gram bez nagrywania."), why.c_str()));
        return false;
    }
    ReplayHeader header;
    header.game_version = PADDLEBALL_VERSION;
    header.sizes = rule_sizes(*fe.assets);
    // watch_replay starts its state from these rules, so they must be the ones really played, not
    // the setting.
    header.rules = rules;
    header.sides[0] = left;
    header.sides[1] = right;
    return start_recording(recorder, path, header);
}

AfterMatch play_match(FrontEnd& fe, const MatchKind& kind, AutoMemory& learnt,
                      const std::function<bool()>* outside) {
    GameAssets& assets = *fe.assets;
    MatchState state{};
    init_match(state, menu_rules(fe));
    // With a seed from the options, a rematch starts from the same seed again.
    const uint64_t seed = fe.options.seeded ? fe.options.seed : seed_from_clock();
    ComputerPlayer left, right;
    LoopSetup setup;
    LoopEnd end;
    bool leave = false;
    const bool demo = kind.computer_left && kind.computer_right;
    // True only when exactly one side is an automatic computer, since a demo has no person to
    // learn from.
    const bool learning =
        kind.level == Level::automatic && !demo && (kind.computer_left || kind.computer_right);
    // A copy taken at the start: a new player begins from an empty memory whatever learnt holds,
    // and learnt is overwritten only when the match ends.
    const AutoMemory start_from = kind.auto_new ? AutoMemory{} : learnt;
    if (kind.computer_left) {
        init_computer(left, 1, kind.level, seed, start_from);
        computer_plays_by(left, state.rules);
        setup.p1 = &left;
    }
    if (kind.computer_right) {
        // The second side gets seed + 1, so the two computers of a demo do not share one seed. The
        // recording's sides below are given the same pair.
        init_computer(right, 2, kind.level, seed + 1, start_from);
        computer_plays_by(right, state.rules);
        setup.p2 = &right;
    }
    if (demo) {
        let_computer_tire(left);
        let_computer_tire(right);
    }
    if (learning) {
        setup.learns = kind.computer_left ? &left : &right;
        // The person has the side opposite the computer: a computer on the left makes this 2.
        setup.person_side = kind.computer_left ? 2 : 1;
    }
    setup.keys = fe.settings.keys;
    setup.end = &end;
    setup.leave = &leave;
    bool ended_outside = false;
    // Remembers the first true, so outside is not asked again after it, and the code below can
    // tell this ending from the others.
    const std::function<bool()> asked = [&] {
        ended_outside = ended_outside || (*outside)();
        return ended_outside;
    };
    // asked dereferences outside, so it is passed on only when there is one.
    setup.outside = outside ? &asked : nullptr;
    setup.rests = true;
    setup.follow_window_size =
        fe.options.fullscreen || fe.settings.window == WindowChoice::fullscreen;
    setup.controllers = fe.controllers && !demo;
    Recorder recorder;
    if (start_recording_if_kept(fe, replay_side_of(setup.p1, kind.level, seed),
                                replay_side_of(setup.p2, kind.level, seed + 1), state.rules,
                                recorder)) {
        setup.recorder = &recorder;
    }
    forget_menu_events();
    write_screen_text_file(std::string(demo ? "match demo" : "match") + " 0:0\n");
    start_playing();
    for (;;) {
        // Set afresh before every turn, so the Escape that opened the pause does not count again
        // after resuming.
        leave = escape_was_pressed();
        if (run_loop_turn(state, assets, setup)) {
            continue;
        }
        if (end.winner != 0 && !ended_outside) {
            stop_clock(); // the recording and what auto learnt were kept as it was won
            learnt = learning ? what_auto_learnt(*setup.learns) : learnt;
            return result_menu(fe, state, winner_text(end.winner), true);
        }
        // Left: through the pause menu, by a signal, or ended from outside
        // (with the sound of a point, and no menu).
        const bool signalled = ending_signal() != 0;
        // A signal or an ending from outside skips the pause menu and counts as going to the menu.
        const PauseAnswer p =
            signalled || ended_outside ? PauseAnswer::menu : pause_menu(fe, state, true);
        if (p == PauseAnswer::resume) {
            continue;
        }
        fe.leaving = fe.leaving || signalled;
        // Needed when the pause menu was skipped, as the clock is then still running.
        stop_clock();
        if (ended_outside) {
            play_point_cue(assets);
        }
        if (setup.recorder) {
            finish_recording(recorder, state, 0);
        }
        keep_what_auto_learnt(setup);
        // Copied out before returning, because setup.learns points at a local player. It is set
        // only when learning, hence the test.
        learnt = learning ? what_auto_learnt(*setup.learns) : learnt;
        // ended_outside is tested first, because p was set to menu in that case too.
        return ended_outside             ? AfterMatch::ended
               : p == PauseAnswer::again ? AfterMatch::rematch
                                         : AfterMatch::menu;
    }
}

// A speed not in SPEEDS gives index 0, so a stored 3 plays at speed 1.
static int speed_index(int speed_now) {
    for (int i = 0; i < 4; ++i) {
        if (SPEEDS[i] == speed_now) {
            return i;
        }
    }
    return 0;
}

void watch_replay(FrontEnd& fe, const Replay& replay) {
    GameAssets& assets = *fe.assets;
    MatchState state{};
    init_match(state, replay.header.rules);
    ReplayCursor cursor;
    start_cursor(cursor, replay);
    LoopSetup setup;
    LoopEnd end;
    bool leave = false;
    setup.replay = &cursor;
    setup.replay_speed = SPEEDS[speed_index(fe.settings.replay_speed)];
    setup.end = &end;
    setup.leave = &leave;
    setup.rests = true;
    forget_menu_events();
    write_screen_text_file("replay speed " + std::to_string(setup.replay_speed) + "\n");
    start_playing();
    for (;;) {
        // 1, 2, 4, 8 or Left and Right change the speed as it plays.
        std::vector<int> keys;
        // Takes the whole queue at once, Escape included; escape_was_pressed would throw the speed
        // keys away.
        take_key_presses(keys);
        leave = false;
        // Each key starts from the speed the one before it left: two presses of Right in one turn
        // go from 1 to 2 to 4.
        for (int key_pressed : keys) {
            int i = speed_index(setup.replay_speed);
            if (key_pressed == KEY_ESC) {
                leave = true;
            } else if (key_pressed == KEY_LEFT || key_pressed == KEY_RIGHT) {
                // Held within 0 to 3: Right at speed 8 asks for index 4, gets 3, and so changes
                // nothing below.
                i = std::max(0, std::min(3, i + (key_pressed == KEY_LEFT ? -1 : 1)));
            } else if (key_pressed == KEY_1 || key_pressed == KEY_2 || key_pressed == KEY_4 ||
                       key_pressed == KEY_8) {
                i = key_pressed == KEY_1   ? 0
                    : key_pressed == KEY_2 ? 1
                    : key_pressed == KEY_4 ? 2
                                           : 3;
            }
            if (SPEEDS[i] != setup.replay_speed) {
                write_screen_text_file("replay speed " + std::to_string(SPEEDS[i]) + "\n");
                setup.replay_speed = SPEEDS[i];
                fe.settings.replay_speed = SPEEDS[i];
                settings_were_changed(fe);
            }
        }
        if (run_loop_turn(state, assets, setup)) {
            continue;
        }
        if (end.winner != 0 || end.replay_over) {
            stop_clock();
            // A recording can run out with no winner, and the title then says only that it ended.
            // The answer is ignored, as no rematch is offered.
            result_menu(fe, state, end.winner ? winner_text(end.winner) : tr("Koniec nagrania"),
                        false);
            return;
        }
        if (ending_signal() != 0) {
            fe.leaving = true;
            stop_clock();
            return;
        }
        // No restart is offered here, so anything but resume means back to the menu.
        if (pause_menu(fe, state, false) != PauseAnswer::resume) {
            stop_clock();
            return;
        }
    }
}
