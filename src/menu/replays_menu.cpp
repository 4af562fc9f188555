// "Powtórki": the recordings in the game's data folder, newest first, each
// with its date, its kind of match and its final score; one is watched or,
// after a question, deleted.
#include "data_folder.h"
#include "match_screen.h"
#include "replay.h"
#include "screens.h"
#include "translation.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

// Lets the player pick a recording from the replay folder to watch or delete. Each turn of the
// menu's loop scans the folder anew, sorts and trims what it found, and then opens the files left
// to build their lines of text. The chosen row's number leads back to its entry, which gets a menu
// of its own. No list outlives a turn, so a deletion shows at the next scan without any
// bookkeeping.
static const size_t MOST_LISTED = 100; // the newest; older ones stay on the disk

struct Listed {
    std::string path;
    time_t when;
    std::string text;
};

// The order of the tests decides: remote goes first, so a computer against a remote side is still
// a network match, and two computers are tested before one.
static std::string kind_of(const ReplayHeader& h) {
    const SideKind a = h.sides[0].kind, b = h.sides[1].kind;
    if (a == SideKind::remote || b == SideKind::remote) {
        return tr("przez sieć");
    }
    if (a == SideKind::computer && b == SideKind::computer) {
        return tr("pokaz");
    }
    if (a == SideKind::computer || b == SideKind::computer) {
        return tr("z komputerem");
    }
    return tr("dwóch graczy");
}

static std::string describe(const std::string& path, time_t when) {
    char date[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    Replay replay;
    std::string why;
    // A damaged file still gets a line, so the player can see it and delete it from the menu.
    if (!read_replay_file(path, replay, why)) {
        // TRANSLATORS: a recording in the list: its date and time, and that
        // it cannot be read.
        return fill(tr("%s  uszkodzone"), date);
    }
    // Won, left during the match (its end block says so), or cut short.
    const std::string score = !replay.finished ? tr("niedokończone")
                                               : std::to_string(replay.score1) + ":" +
                                                     std::to_string(replay.score2) +
                                                     (replay.winner ? "" : tr(", przerwany"));
    // Winner 0 in a finished recording marks a match left early: 7 and 4 then give "7:4,
    // przerwany", while an unfinished one shows no score at all.
    return std::string(date) + "  " + kind_of(replay.header) + "  " + score;
}

static std::vector<Listed> list_recordings() {
    std::vector<Listed> out;
    std::string why;
    const std::string folder = replay_folder(why);
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) {
        return out;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const std::string suffix = ".replay";
        // The <= drops a file named just ".replay" (7 characters against 7) and keeps the
        // subtraction from going under zero for shorter names.
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            out.push_back(Listed{path, st.st_mtime, ""});
        }
    }
    closedir(dir);
    // Equal times fall back on the path, so unchanged files come in the same order at each scan
    // and the menu's chosen row, kept as a number, does not wander.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    // Cut before any recording is opened: describe() reads the file, so a folder of 500 costs 100
    // reads, not 500.
    if (out.size() > MOST_LISTED) {
        out.resize(MOST_LISTED);
    }
    for (Listed& l : out) {
        l.text = describe(l.path, l.when);
    }
    return out;
}

// True when the player said yes.
static bool confirm(FrontEnd& fe, const std::string& question) {
    enum { YES = 1, NO };
    Menu menu;
    menu.title = tr("Usunąć?");
    menu.lines = {question};
    menu.items = {{tr("Nie"), "", NO}, {tr("Tak"), "", YES}};
    const MenuAnswer a = ask(fe, menu);
    return a.kind == MenuAnswerKind::chose && a.action == YES;
}

// One recording: watch it or delete it.
static void recording_menu(FrontEnd& fe, const Listed& listed) {
    enum { WATCH = 1, DELETE, BACK };
    Menu menu;
    menu.title = tr("Nagranie");
    menu.lines = {listed.text};
    menu.items = {{tr("Oglądaj"), "", WATCH}, {tr("Usuń"), "", DELETE}, {tr("Wróć"), "", BACK}};
    for (;;) {
        const MenuAnswer a = ask(fe, menu);
        if (goes_back(fe, a, BACK)) {
            return;
        }
        if (a.kind != MenuAnswerKind::chose) {
            continue;
        }
        if (a.action == DELETE) {
            if (confirm(fe, listed.text)) {
                if (std::remove(listed.path.c_str()) != 0) {
                    refuse(menu, fill(tr("Nie mogę usunąć %s."), listed.path.c_str()));
                    continue;
                }
                return;
            }
            continue;
        }
        // The list kept only the text, so the file is read again; it may have changed or gone
        // since, and then the reason becomes the menu's note.
        Replay replay;
        std::string why;
        if (!read_replay_file(listed.path, replay, why)) {
            menu.note = why;
            continue;
        }
        ReplayOutcome outcome;
        if (!check_replay(replay, rule_sizes(*fe.assets), outcome, why)) {
            menu.note = why;
            continue;
        }
        watch_replay(fe, replay);
        return;
    }
}

void replays_menu(FrontEnd& fe) {
    Menu menu;
    menu.title = tr("Powtórki");
    for (;;) {
        const std::vector<Listed> all = list_recordings();
        menu.items.clear();
        for (size_t i = 0; i < all.size(); ++i) {
            menu.items.push_back({all[i].text, "", static_cast<int>(i)});
        }
        menu.items.push_back({tr("Wróć"), "", -1});
        menu.lines = {all.empty() ? tr("Nie ma jeszcze nagrań: Ustawienia, Nagrywaj każdy mecz.")
                                  : tr("Najnowsze najpierw; oglądane: 1, 2, 4, 8 albo strzałki "
                                       "zmieniają szybkość.")};
        // Fewer recordings may be left than at the last turn: with the choice on row 3 and 3 items
        // now, it moves to 2. The way back is always an item, so the bound is never below 0.
        menu.chosen = std::min(menu.chosen, static_cast<int>(menu.items.size()) - 1);
        const MenuAnswer a = ask(fe, menu);
        if (goes_back(fe, a, -1)) {
            return;
        }
        if (a.kind == MenuAnswerKind::chose) {
            recording_menu(fe, all[static_cast<size_t>(a.action)]);
        }
    }
}
