#pragma once

// The game's own folder for what it keeps, under the XDG rules.
#include <cstddef>
#include <string>

// Where --record without a file name puts its recording:
// $XDG_DATA_HOME/paddleball/replays/ (by default
// ~/.local/share/paddleball/replays/), made if missing, and a name of the
// date and time, unused so far. Empty, with the reason, if there is no
// such folder to be had.
std::string new_replay_path(std::string& why);

// The game's state folder, for what it learns as it is played:
// $XDG_STATE_HOME/paddleball (by default ~/.local/state/paddleball), made
// (0700 each) when `make` is set. Empty, with the reason, if there is none.
std::string game_state_folder(bool make, std::string& why);

// A small file of the state folder, by its name: read whole (false when
// there is no folder, or the file is not a small readable one), and
// written whole through a temporary file and a rename, the folder made
// first (false, with the reason, when it cannot be).
bool read_state_file(const std::string& name, size_t max_bytes, std::string& text);
bool write_state_file(const std::string& name, const std::string& text, std::string& why);

// The game's configuration folder, for the player's settings:
// $XDG_CONFIG_HOME/paddleball (by default ~/.config/paddleball), made as the
// state folder is.
std::string game_config_folder(bool make, std::string& why);

// Where recordings are kept: $XDG_DATA_HOME/paddleball/replays (by default
// ~/.local/share/paddleball/replays). Empty, with the reason, when there is
// no home to have it in; not made here.
std::string replay_folder(std::string& why);
