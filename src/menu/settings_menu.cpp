// "Ustawienia": each player's keys, the two volumes, the window,
// recording every match, the rules of the menu's matches, the show, the
// broker's part and the texts' language, each applied at once and kept.
#include "arcade.h"
#include "ending_signals.h"
#include "key_names.h"
#include "look_media.h"
#include "screens.h"
#include "translation.h"

#include <algorithm>
#include <allegro.h>

static const char* const CONTROL_TEXTS[3] = {TR_NOOP("w górę"), TR_NOOP("w dół"),
                                             TR_NOOP("serwis")};
static const char* const WINDOW_TEXTS[] = {"1x", "2x", "3x", TR_NOOP("jak największe"),
                                           TR_NOOP("pełny ekran")};
// Automatic, or a language by its own name whichever the texts are in.
static const char* language_text(LanguageChoice choice) {
    return choice == LanguageChoice::automatic
               ? tr("automatyczny")
               : language_own_name(static_cast<Language>(static_cast<int>(choice) - 1));
}

// Returns a reference, so take_new_key can assign through it. Control 0 is up, 1 is down and the
// rest serve, as in CONTROL_TEXTS.
static int& control_key(Settings& s, int player, int control) {
    KeyBinding& k = s.keys[player];
    return control == 0 ? k.up : control == 1 ? k.down : k.serve;
}

// Where a key is bound already, in words; empty when nowhere.
static std::string bound_where(Settings& s, int scancode, int player, int control) {
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 3; ++c) {
            if ((p != player || c != control) && control_key(s, p, c) == scancode) {
                // TRANSLATORS: where a key is bound already: the player's
                // number and the control ("w górę", "w dół", "serwis").
                return fill(tr("gracz %d, %s"), p + 1, tr(CONTROL_TEXTS[c]));
            }
        }
    }
    return "";
}

// The next key pressed on the keyboard becomes the control's; Escape
// keeps the old one, since it pauses and cannot be bound. A key that is
// already another control's is refused, naming which.
static std::string take_new_key(FrontEnd& fe, int player, int control) {
    Menu wait;
    wait.title = tr("Nowy klawisz");
    // TRANSLATORS: the player's number, the control ("w górę", "w dół",
    // "serwis"); then the key's name ("Strzałka w górę", "W").
    wait.lines = {
        fill(tr("Gracz %d, %s: naciśnij nowy klawisz."), player + 1, tr(CONTROL_TEXTS[control])),
        fill(tr("Escape zostawia %s."),
             key_name(control_key(fe.settings, player, control)).c_str())};
    wait.keys = tr("dowolny klawisz · Escape zostawia stary");
    draw_menu(*fe.assets, wait);
    forget_menu_events();
    std::vector<MenuEvent> events;
    for (;;) {
        if (ending_signal() != 0) {
            fe.leaving = true;
            return "";
        }
        events.clear();
        take_menu_events(events, false);
        for (const MenuEvent& e : events) {
            if (e.kind != MenuEventKind::press || e.pad) {
                continue;
            }
            if (e.scancode == KEY_ESC) {
                play_menu_sound(MenuSound::back);
                return "";
            }
            const std::string where = bound_where(fe.settings, e.scancode, player, control);
            if (!where.empty()) {
                play_menu_sound(MenuSound::refuse);
                // TRANSLATORS: the key's name, then where it is bound ("gracz 2, serwis").
                return fill(tr("Klawisz %s jest już zajęty: %s."), key_name(e.scancode).c_str(),
                            where.c_str());
            }
            play_menu_sound(MenuSound::choose);
            control_key(fe.settings, player, control) = e.scancode;
            settings_were_changed(fe);
            return "";
        }
        wait_for_menu_input(250);
    }
}

void change_rules(FrontEnd& fe, Menu& menu) {
    Settings& s = fe.settings;
    const RuleSizes sizes = rule_sizes(*fe.assets);
    // The pictures are checked only on the way from classic to arcade; the way back is always
    // open. A refusal returns before the setting is touched.
    if (s.rules == Rules::classic && !arcade_accepts(sizes)) {
        play_menu_sound(MenuSound::refuse);
        menu.note = arcade_refusal(sizes);
        return;
    }
    s.rules = s.rules == Rules::classic ? Rules::arcade : Rules::classic;
    settings_were_changed(fe);
}

void settings_menu(FrontEnd& fe) {
    enum {
        USUAL = 100,
        MUSIC,
        EFFECTS,
        WINDOW,
        RECORD,
        RULES,
        SHOW,
        RELAY,
        STRANGERS,
        LANGUAGE,
        BACK
    };
    // A match by a code through the broker: where no direct path opens,
    // never, or always.
    static const char* const RELAY_TEXTS[] = {TR_NOOP("gdy trzeba"), TR_NOOP("nigdy"),
                                              TR_NOOP("zawsze")};
    Menu menu;
    for (;;) {
        menu.title = tr("Ustawienia"); // in the language just chosen
        Settings& s = fe.settings;
        menu.items.clear();
        for (int p = 0; p < 2; ++p) {
            for (int c = 0; c < 3; ++c) {
                menu.items.push_back({fill(tr("Gracz %d, %s"), p + 1, tr(CONTROL_TEXTS[c])),
                                      key_name(control_key(s, p, c)), p * 3 + c});
            }
        }
        menu.items.push_back({tr("Domyślne klawisze"), "", USUAL});
        menu.items.push_back({tr("Muzyka"), std::to_string(s.music_volume), MUSIC});
        menu.items.push_back({tr("Efekty"), std::to_string(s.effects_volume), EFFECTS});
        menu.items.push_back({tr("Okno"), tr(WINDOW_TEXTS[static_cast<int>(s.window)]), WINDOW});
        menu.items.push_back(
            {tr("Nagrywaj każdy mecz"), s.record_matches ? tr("tak") : tr("nie"), RECORD});
        menu.items.push_back({tr("Zasady"), rules_name(s.rules), RULES});
        menu.items.push_back({tr("Oprawa meczu"), s.match_show ? tr("tak") : tr("nie"), SHOW});
        menu.items.push_back(
            {tr("Pośrednik MQTT"), tr(RELAY_TEXTS[static_cast<int>(s.relay)]), RELAY});
        // TRANSLATORS: a match with a stranger ("Graj z kimś teraz") always
        // through the broker, so that no address of this machine reaches
        // them; its value "tak" or "nie". A settings row: 32 characters.
        menu.items.push_back({tr("Obcy tylko przez pośrednika"),
                              s.strangers_relayed ? tr("tak") : tr("nie"), STRANGERS});
        menu.items.push_back({tr("Język"), language_text(s.language), LANGUAGE});
        menu.items.push_back({tr("Wróć"), "", BACK});
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (goes_back(fe, a, BACK)) {
            return;
        }
        const int step = a.kind == MenuAnswerKind::left ? -1 : 1;
        if (a.action >= 0 && a.action < 6) {
            if (a.kind == MenuAnswerKind::chose) {
                menu.note = take_new_key(fe, a.action / 3, a.action % 3);
                forget_menu_events();
            }
        } else if (a.action == USUAL && a.kind == MenuAnswerKind::chose) {
            s.keys[0] = USUAL_KEYS[0];
            s.keys[1] = USUAL_KEYS[1];
            settings_were_changed(fe);
        } else if (a.action == MUSIC || a.action == EFFECTS) {
            int& volume = a.action == MUSIC ? s.music_volume : s.effects_volume;
            const int next =
                a.kind == MenuAnswerKind::chose ? (volume + 1) % (VOLUME_STEPS + 1) : volume + step;
            volume = std::max(0, std::min(VOLUME_STEPS, next));
            apply_volumes(fe); // heard at once
            settings_were_changed(fe);
        } else if (a.action == WINDOW) {
            s.window = static_cast<WindowChoice>((static_cast<int>(s.window) + 5 + step) % 5);
            apply_window(fe);
            settings_were_changed(fe);
        } else if (a.action == RECORD) {
            s.record_matches = !s.record_matches;
            settings_were_changed(fe);
        } else if (a.action == RULES) {
            change_rules(fe, menu);
        } else if (a.action == SHOW) {
            s.match_show = !s.match_show;
            apply_volumes(fe); // the cues of the next match
            settings_were_changed(fe);
        } else if (a.action == LANGUAGE) {
            s.language = static_cast<LanguageChoice>(
                (static_cast<int>(s.language) + LANGUAGE_CHOICES + step) % LANGUAGE_CHOICES);
            apply_language(s); // this very screen is drawn again in it
            settings_were_changed(fe);
        } else if (a.action == RELAY) {
            s.relay = static_cast<RelayChoice>((static_cast<int>(s.relay) + 3 + step) % 3);
            settings_were_changed(fe);
        } else if (a.action == STRANGERS) {
            s.strangers_relayed = !s.strangers_relayed;
            settings_were_changed(fe);
        }
    }
}
