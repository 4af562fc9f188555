#pragma once

// A game on the home network as its DNS-SD record tells it: the service
// type, the instance's name, where it listens, and its TXT record, which
// says the game's network protocol and whether it waits for a second
// player or plays. Only the reading and the writing of the record; the
// announcing and the looking are the desktop's Avahi daemon's
// (home_games.h).
#include <string>
#include <vector>

inline constexpr const char* HOME_GAME_SERVICE = "_paddleball._udp";

struct HomeGame {
    std::string name;    // the instance's name: the host's machine
    std::string address; // IPv4, as text
    int port = 0;
    int protocol = 0; // 0: not said, or not a number
    bool playing = false;
};

// The TXT record's entries ("key=value") of a game that waits or plays.
std::vector<std::string> home_game_txt(bool playing);

// What the entries say, into `game` (protocol and playing); unknown keys,
// and values that are not what a game writes, are left out.
void read_home_game_txt(const std::vector<std::string>& entries, HomeGame& game);

// One line of --list-games and the join screen: the name, the address and
// what it does.
std::string home_game_line(const HomeGame& game);
