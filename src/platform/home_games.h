#pragma once

// Games on the home network through the desktop's Avahi daemon (DNS-SD
// over multicast DNS): a host announces itself while it waits and plays,
// and another game looks for them. Avahi runs its own thread here; every
// call below is from the main thread and returns at once.
#include "home_game_record.h"

#include <string>
#include <vector>

struct HomeAnnouncer;
struct HomeBrowser;

// Announces a game at `port`, named for this machine; null with the
// reason in `why` when no Avahi daemon answers.
HomeAnnouncer* announce_home_game(int port, std::string& why);
// The name it is announced under (another, should a game on the network
// hold that name already); empty before the daemon has taken it.
std::string announced_name(HomeAnnouncer* announcer);
void set_announced_playing(HomeAnnouncer* announcer, bool playing);
void stop_announcing(HomeAnnouncer* announcer);

// Starts looking; null with the reason in `why` when no Avahi daemon
// answers.
HomeBrowser* browse_home_games(std::string& why);
// The games found and resolved so far, one a name; `changes` counts every
// game that came, changed or went, for a screen to see that it must be
// drawn again.
std::vector<HomeGame> home_games_now(HomeBrowser* browser, unsigned* changes = nullptr);
// Whether the first look is over: the daemon has told what it knows and
// every game it told of is resolved (or failed to be).
bool home_browse_settled(HomeBrowser* browser);
void stop_browsing(HomeBrowser* browser);

// A game found by its shown name within wait_ms (sooner once the look has
// settled without it); false when there is none, or no daemon.
bool find_home_game(const std::string& name, int wait_ms, HomeGame& found);

// The line said when no Avahi daemon answers.
std::string no_home_network_line(const std::string& why);
