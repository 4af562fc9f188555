#pragma once

#include "game.h"

#include <string>

// The fatal exit: the game display goes first, then the text is shown in a
// box that waits for the player, then the library shuts down and the process
// ends with `status` (0 unless said). Does not return.
[[noreturn]] void quit_with_message(const char* text, int status = 0);

// One line on standard error, "paddleball: " first: what a player who
// started the game from a terminal is told.
void say_line(const std::string& line);

// After the loop: the controllers and the tick callback stopped, the images
// and the samples released one by one in a fixed order, then the library.
void shut_down(GameAssets& assets);
