#pragma once

// The character a key's cap prints, from the name X gives its symbol.
#include <string>

// The printable character of an X keysym name ("comma" ",", "odiaeresis"
// "Ö", "w" "W"), as UTF-8, letters upper case as on the cap; empty for a
// name that is not one printable character's (a named key, a dead key, a
// name X does not know).
std::string key_character(const char* keysym_name);
