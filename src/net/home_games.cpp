// The game's own service on the home network, in the daemon's terms.
#include "home_games.h"
#include "translation.h"

#include <chrono>
#include <thread>

// Turns the game's state into TXT entries for the service calls, and found services back into
// HomeGame values. An announcement starts as waiting until set_announced_playing replaces its
// entries. find_home_game runs a whole browse of its own over the same calls, polling until a name
// matches.
HomeAnnouncer* announce_home_game(int port, std::string& why) {
    return announce_service(HOME_GAME_SERVICE, port, home_game_txt(false), why);
}

void set_announced_playing(HomeAnnouncer* announcer, bool playing) {
    set_announced_txt(announcer, home_game_txt(playing));
}

HomeBrowser* browse_home_games(std::string& why) {
    return browse_services(HOME_GAME_SERVICE, why);
}

std::vector<HomeGame> home_games_now(HomeBrowser* browser, unsigned* changes) {
    std::vector<HomeGame> games;
    for (const FoundService& s : services_now(browser, changes)) {
        // Fresh for each service, so a record without a protocol entry keeps 0 instead of the
        // previous game's number.
        HomeGame game;
        game.name = s.name;
        game.address = s.address;
        game.port = s.port;
        read_home_game_txt(s.txt, game);
        games.push_back(game);
    }
    return games;
}

bool find_home_game(const std::string& name, int wait_ms, HomeGame& found) {
    std::string why;
    HomeBrowser* b = browse_home_games(why);
    if (!b) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(wait_ms);
    bool got = false;
    while (!got && Clock::now() < until) {
        for (const HomeGame& g : home_games_now(b)) {
            if (g.name == name) {
                // The loop goes on after a match: of two games with one name in the same list, the
                // later is kept.
                found = g;
                got = true;
            }
        }
        // Asked after the list is searched, so games already listed still count when the look
        // settles early.
        if (!got && home_browse_settled(b)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop_browsing(b);
    return got;
}

std::string no_home_network_line(const std::string& why) {
    // TRANSLATORS: why the daemon that finds the games cannot be used.
    return fill(tr("Gry w sieci domowej są niewidoczne (%s): drugi gracz wpisuje adres, "
                   "paddleball --join ADRES."),
                why.c_str());
}
