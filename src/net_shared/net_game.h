#pragma once

// The network game: one match on two machines, each player at their own
// keyboard. The host waits for the other game in its window; the joining
// game finds the host and compares rules before its window opens. Then both
// run the match with rollback (rollback.h) over one ENet link
// (net_link.h); nothing in the rules knows the other player is far away.
#include "computer.h"
#include "game.h"
#include "look.h"
#include "net_link.h"
#include "replay.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// How a network match played from the front end ended: the line said (the
// winner's, or why it ended), and the winner when it was won.
struct NetEnd {
    std::string text;
    int winner = 0;
    bool link_kept = false; // won, and the link left open for a rematch (keep_link)
    bool given_up = false;  // held from its start too long (held_from_start_most_ms)
};

struct Broadcast;

struct NetSetup {
    bool hosting = true;                // player 1 (left); else player 2
    Rules rules = Rules::classic;       // the host's greeting says them
    int input_delay = 0;                // ticks
    ComputerPlayer* computer = nullptr; // the computer plays this side
    Recorder* recorder = nullptr;       // the confirmed match, to a file
    bool controllers = false;           // a game controller beside the keys
    // The front end's: every end noted in `end` instead of the box; Escape
    // read through escape_pressed (each look: pressed since the last), and
    // then both sides held while `pause` asks the player, calling back
    // what looks after the link (false once the match ended meanwhile);
    // pause returns true to play on, false to leave.
    NetEnd* end = nullptr;
    bool keep_link = false; // a won match leaves the link open (end.link_kept)
    bool rematch = false;   // the link kept from a won match: no wait, the start word
    std::function<bool()> escape_pressed;
    // A host found by a code: at every look of its wait, what its window
    // shows (the title, the lines, the code), or false with the line that
    // ends it.
    std::function<bool(ScreenPicture& shown, std::string& failure)> online_wait;
    std::function<void()> match_started; // the host's, as its first tick runs
    // The host's watchers by a code: the broker's side, and the code its
    // window shows for them.
    Broadcast* broadcast = nullptr;
    std::string watch_code;
    std::function<bool(const std::function<bool()>& look_after_link)> pause;
    // A match by a code: the corner's line of how it travels, each move of
    // its path (for the figures file, with its tick), the line of a lost
    // connection when the path was the cause (empty: the usual one), and
    // the figures of its relay ("name value" lines).
    std::function<std::string(int round_trip_ms)> path_text;
    std::function<std::vector<std::string>()> path_moves;
    std::function<std::string()> lost_text;
    std::function<std::vector<std::string>()> relay_figures;
    // A rated match (with a stranger): told once, as the match ends,
    // whether this side won. The other leaving mid-match counts as this
    // side's win, this side leaving as its loss; a link lost, or the games
    // no longer agreeing, is not rated.
    std::function<void(bool won)> rated;
    // A match with a stranger: held from its start (a window not in front,
    // no tick yet played by both) longer than this, it is given up on both
    // sides, unrated, and `end.given_up` says so; 0 waits as long as it
    // takes.
    int held_from_start_most_ms = 0;
};
// What a match with a stranger waits, held from its start (the other
// side's screen says so, as 15 s).
inline constexpr int STRANGER_HELD_MOST_MS = 15000;

inline constexpr int NET_DEFAULT_INPUT_DELAY = 0; // ticks
inline constexpr int EXIT_NETWORK = 4;            // no game to play with, or not the same rules
// A code for a broker this game does not know: the command line's
// mistake, ended as its other refusals are.
inline constexpr int EXIT_BAD_CODE = 2;

// Before the window. A host: its port taken. A joining game: connected,
// greeted, and the host's rules the same as these, within JOIN_TIMEOUT_MS
// plus a moment; else one line on standard error (and in `said`, when
// given). Returns the link, or null after saying why. The front end calls
// it with its window open.
// `rules` are this game's; a joining game given `follows` plays by the
// host's instead, whichever they are, and learns them there.
NetLink* open_network_before_window(bool hosting, const std::string& host, int port,
                                    std::string* said = nullptr, Rules rules = Rules::classic,
                                    Rules* follows = nullptr);

// Called once, as the link of the network game ends (whichever way, the
// box of its end not yet shown): what was announced for it is withdrawn.
void when_link_ends(const std::function<void()>& call);

// A watcher's link: the host by address or by its name at home, connected
// within JOIN_TIMEOUT_MS; null after one line that says why (in `said`
// too, when given).
NetLink* open_watch_before_window(const std::string& host, int port, std::string* said = nullptr);

// A joining game connected to its host some other way (by a code): the
// greeting and the comparison of rules, as open_network_before_window
// does them; null after saying why.
NetLink* greet_connected_host(NetLink* link, const std::string& name, std::string* said = nullptr,
                              Rules rules = Rules::classic, Rules* follows = nullptr);

// After the window, the clock and the media: the host's wait, then the
// match. Returns when this side leaves (Escape, an ending signal), having
// told the other; every other end (the match won, the other gone, the
// connection lost, the two games no longer agreeing) says why in the box
// and ends the game there.
void run_network_game(NetLink* link, int port, MatchState& state, GameAssets& assets,
                      const NetSetup& setup);

// After a won match with the link kept (the front end's result screen):
// each side sends whether it has chosen "Rewanż" every moment (so that its
// silence is not a cut) and reads the other's. The joining side starts the
// rematch once both have chosen it, the host once its word has come; then
// run_network_game again with `rematch`.
struct RematchWait {
    bool mine = false, sent_mine = false, theirs = false, start_heard = false;
    bool ended = false; // the other left or the link was lost: `text` says which
    std::string text;
    std::chrono::steady_clock::time_point last_sent{};
    std::chrono::steady_clock::time_point last_heard = std::chrono::steady_clock::now();
};
// One look; false once the link has ended (and is closed).
bool look_at_rematch(NetLink* link, RematchWait& wait);
bool rematch_agreed(const RematchWait& wait, bool hosting);
// "Menu" on the result screen: the other is told this side left.
void leave_kept_link(NetLink* link);
