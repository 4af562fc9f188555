#pragma once

// The front end's screens below the title, one file each; the front end
// (front_end.cpp) dispatches to them, and each comes back to it.
#include "menu_loop.h"

void computer_menu(FrontEnd& fe); // computer_menu.cpp
void network_menu(FrontEnd& fe);  // network_menu.cpp
void replays_menu(FrontEnd& fe);  // replays_menu.cpp
void settings_menu(FrontEnd& fe); // settings_menu.cpp
// "Zasady", on every screen that sets up a match: the other set of rules,
// kept in the settings; refused in the menu's note with pictures the
// arcade rules cannot play (settings_menu.cpp).
void change_rules(FrontEnd& fe, Menu& menu);
// The title left untouched: its demo behind it until the player is back.
void title_demo(FrontEnd& fe, const Menu& title); // title_demo.cpp
