// Playing against the computer from the menu: the side, the level and the
// rules.
#include "screens.h"

#include "arcade.h"
#include "auto_memory_file.h"
#include "key_names.h"
#include "match_screen.h"
#include "translation.h"

#include <algorithm>
#include <string>

// Runs the menu for a match against the computer, rebuilding its items from the stored settings on
// every pass so that each change shows at once. Changes to side, level and rules stay in the loop,
// while starting a match leaves it, and the function returns once no rematch is wanted. Texts are
// looked up by the level's enum value but stepping follows LEVEL_ORDER, so the two tables are
// ordered differently and neither can index the other.
static const char* const LEVEL_TEXTS[] = {TR_NOOP("łatwy"), TR_NOOP("średni"), TR_NOOP("trudny"),
                                          TR_NOOP("dopasowany"), TR_NOOP("mistrz")};
// The order of strength, as the menu lists them.
static const Level LEVEL_ORDER[] = {Level::easy, Level::normal, Level::hard, Level::master,
                                    Level::automatic};

static int level_index(Level level) {
    for (int i = 0; i < 5; ++i) {
        if (LEVEL_ORDER[i] == level) {
            return i;
        }
    }
    // A level missing from the table counts as normal, the entry at index 1.
    return 1;
}

// The keys of the side the person plays, on a line of their own: three
// keys' names do not fit the menu's value column at its large size.
static std::string side_keys(const Settings& s) {
    const KeyBinding& k = s.keys[s.person_side - 1];
    // TRANSLATORS: under the title of "Z komputerem": the keys of the side
    // the person plays, up, down and serve ("Strzałka w górę").
    return fill(tr("Twoje klawisze: %s, %s, %s."), key_name(k.up).c_str(), key_name(k.down).c_str(),
                key_name(k.serve).c_str());
}

// Playing against the computer: which side the person plays and at which
// level, remembered for next time; auto can start afresh for a new player.
void computer_menu(FrontEnd& fe) {
    enum { SIDE = 1, LEVEL, RULES, PLAY, NEW_PLAYER, BACK };
    Menu menu;
    menu.title = tr("Z komputerem");
    for (;;) {
        Settings& s = fe.settings;
        menu.lines = {side_keys(s)};
        // TRANSLATORS: the side the person plays, as the value of "Grasz stroną".
        menu.items = {{tr("Grasz stroną"), s.person_side == 1 ? tr("lewą") : tr("prawą"), SIDE},
                      {tr("Poziom"), tr(LEVEL_TEXTS[static_cast<int>(s.level)]), LEVEL},
                      {tr("Zasady"), rules_name(s.rules), RULES},
                      {tr("Graj"), "", PLAY}};
        if (s.level == Level::automatic) {
            menu.items.push_back({tr("Graj jako nowy gracz"), "", NEW_PLAYER});
        }
        menu.items.push_back({tr("Wróć"), "", BACK});
        menu.chosen = std::min(menu.chosen, static_cast<int>(menu.items.size()) - 1);
        const MenuAnswer a = ask(fe, menu);
        menu.note.clear();
        if (a.kind == MenuAnswerKind::back || fe.leaving) {
            return;
        }
        const int step = a.kind == MenuAnswerKind::left ? -1 : 1;
        if (a.action == RULES) {
            change_rules(fe, menu);
        } else if (a.action == SIDE) {
            s.person_side = 3 - s.person_side;
            settings_were_changed(fe);
        } else if (a.action == LEVEL) {
            s.level = LEVEL_ORDER[(level_index(s.level) + 5 + step) % 5];
            settings_were_changed(fe);
        } else if (a.kind != MenuAnswerKind::chose) {
            continue;
        } else if (a.action == PLAY || a.action == NEW_PLAYER) {
            MatchKind kind;
            kind.computer_left = s.person_side == 2;
            kind.computer_right = s.person_side == 1;
            kind.level = s.level;
            kind.auto_new = a.action == NEW_PLAYER;
            AutoMemory learnt{};
            if (!kind.auto_new) {
                AutoMemories all = load_auto_memories();
                learnt = memory_of(all, menu_rules(fe), s.person_side);
            }
            while (play_match(fe, kind, learnt) == AfterMatch::rematch && !fe.leaving) {
                kind.auto_new = false; // the rematch goes on from what it learnt
            }
            return;
        } else if (a.action == BACK) {
            return;
        }
    }
}
