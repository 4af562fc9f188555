#pragma once

// The front end (paddleball --menu): a title menu that reaches every way
// to play, settings that are kept, a pause in every match and a rematch
// after it. It calls what the command line calls: a menu item that starts
// a match builds the same setup the options would.
#include "game.h"
#include "game_window.h"
#include "options.h"
#include "settings_file.h"

// Before the window opens: the settings read (a file that could not be
// read set aside, and the line that says so), and the window they ask for,
// the command line's --scale and --fullscreen over them.
struct FrontEndStart {
    Settings settings;
    SettingsFile file;
    std::string said;
    WindowSize window;
    bool fullscreen = false;
};
void prepare_front_end(const Options& options, FrontEndStart& start);

// After start-up (window, sound, clock, media): the menus until the player
// leaves with "Wyjście" or an ending signal. The settings' volumes are
// applied from the start; --save-power beside --menu holds over them.
void run_front_end(GameAssets& assets, const Options& options, FrontEndStart& start);
