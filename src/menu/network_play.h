#pragma once

// What the screens of "Przez sieć" share: the network match played from
// the menu (network_menu.cpp) and the search for a stranger that leads to
// one (stranger_menu.cpp).
#include "menu_loop.h"
#include "net_game.h"
#include "online_game.h"

#include <functional>
#include <string>

inline constexpr int WAIT_FRAME_MS = 40; // a wait's ball moves 25 times a second

struct Broadcast;

// An online host's match code and watchers by a code.
struct Watched {
    Broadcast* broadcast = nullptr;
    std::string code;
    bool match_code_copied = false; // on the clipboard
};

// A match with a stranger: each result rates the player, and a meeting
// that never began, or a match given up held from its start, comes back
// with its reason in `unmet` (`met` false), for the search to go on,
// rather than to a screen of its end.
struct StrangerMatch {
    std::function<void(bool won)> rated;
    bool met = false;
    std::string unmet;
};

// The network match on a link (the host's wait first when `hosting`), its
// end shown in the window, a rematch offered after a won match; back to
// the menu when it is over.
void play_network(FrontEnd& fe, NetLink* link, bool hosting, int port, Rules rules,
                  OnlineHost* online = nullptr, const std::string& code = "",
                  const Watched& watched = {}, StrangerMatch* stranger = nullptr);

// A screen shown while a connection is made: `waited_ms` since it began
// when the wait is looked after (the ball travels), else -1.
void show_line(FrontEnd& fe, const std::string& title, const std::string& line, int waited_ms = -1);

// The settings' servers for a match by a code.
OnlineConfig online_config(const FrontEnd& fe);

// "Graj z kimś teraz" (stranger_menu.cpp). What came of it:
enum class Sought { failed, left, played }; // failed: why in `said`
Sought play_someone_now(FrontEnd& fe, int port, std::string& said);
