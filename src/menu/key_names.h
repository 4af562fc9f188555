#pragma once

// A key's name as the player reads it in the menus and their texts.
#include <string>

// The named keys (the arrows, space, Enter, Escape, Tab, the modifiers
// and the like) in the player's language; any other key as the player's
// keyboard layout prints it: a letter upper case, a sign as itself, the
// library's name where neither is known.
std::string key_name(int scancode);
