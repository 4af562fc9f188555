#pragma once

// The game on the home network: a host announced through the desktop's
// Avahi daemon (home_network.h) with its record (home_game_record.h), and
// the games another machine finds there.
#include "home_game_record.h"
#include "home_network.h"

#include <string>
#include <vector>

// A game at `port`, announced as waiting; null with the reason in `why`
// when no Avahi daemon answers.
HomeAnnouncer* announce_home_game(int port, std::string& why);
void set_announced_playing(HomeAnnouncer* announcer, bool playing);

// The games found so far (home_network.h's services of the game's type).
HomeBrowser* browse_home_games(std::string& why);
std::vector<HomeGame> home_games_now(HomeBrowser* browser, unsigned* changes = nullptr);

// A game found by its shown name within wait_ms (sooner once the look has
// settled without it); false when there is none, or no daemon.
bool find_home_game(const std::string& name, int wait_ms, HomeGame& found);

// The line said when no Avahi daemon answers.
std::string no_home_network_line(const std::string& why);
