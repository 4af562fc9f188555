#pragma once

// The command line. Without options the game is the two-person game.
#include "computer.h"
#include "online_defaults.h"

#include <cstdint>
#include <functional>
#include <string>

struct Options {
    bool computer_left = false;  // player 1 is the computer
    bool computer_right = false; // player 2 is the computer
    Level level = Level::normal;
    Rules rules = Rules::classic; // --rules
    bool rules_chosen = false;
    bool auto_new = false; // auto=new: what auto learnt of earlier players not used
    bool seeded = false;
    uint64_t seed = 0;
    int scale = 1;           // every pixel of the picture an N x N block
    bool scale_auto = false; // the largest N that fits the screen's free area
    bool fullscreen = false; // the whole screen, the picture enlarged and centred
    bool record = false;     // the match written to record_path, or the data folder
    std::string record_path;
    std::string replay_path;       // a recording played instead of a match
    int replay_speed = 1;          // its ticks per tick of the clock
    bool check = false;            // the recording checked and its result printed, no window
    bool bare = false;             // no option at all: the game as it has always been
    bool plain = false;            // the arcade match without its show: today's cues
    bool list_controllers = false; // the controllers the game sees printed, no window
    bool list_games = false;       // the games on the home network printed, no window
    bool host = false;             // a network game: wait for the other player, play player 1
    std::string join;              // a network game: the host to join, playing player 2
    bool online = false;           // with host: met across the internet by a code
    std::string join_code;         // a network game: the code of the host to join
    std::string broker, stun;      // the online game's servers, HOST[:PORT]; empty the default
    RelayChoice relay = RelayChoice::automatic; // a match by a code: through the broker when needed
    bool relay_chosen = false;                  // --relay given
    std::string watch;      // a network match watched: its host's name or address
    std::string watch_code; // a network match watched through the broker: its watch code
    bool broadcast = false; // with host: watchers by a code through the broker too
    int port = 0;           // the network game's UDP port; 0 the default
    int input_delay = -1;   // ticks this side's input waits; -1 the default
    bool menu = false;      // the front end: a title menu, settings kept
    bool quick = false;     // a match with a stranger found through the brokers' pool
    // A match by a code agreed beforehand (with a stranger): the host's
    // code and the place of the broker it goes through.
    std::string agreed_code;
    size_t agreed_broker = 0;
    // A rated match (with a stranger): told as the match ends whether this
    // side won (see NetSetup::rated).
    std::function<void(bool won)> rated;
    bool players_chosen = false;  // --computer, --level or --seed given
    bool computer_chosen = false; // --computer or --level given
};

inline bool network_game(const Options& options) {
    return options.host || !options.join.empty() || !options.join_code.empty();
}

inline constexpr int MAX_SCALE = 8;

// Reads argv into options. Returns -1 to play, or the exit status for a
// command line that ends here: 0 after --help or --version (written to
// standard output), 2 after a bad one (what was wrong and the usage on
// standard error).
int parse_options(int argc, char** argv, Options& options);
