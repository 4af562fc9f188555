#pragma once

// The front end's own media beside the match's: the title picture and the
// four sounds under the menu's keys, made by the media generator as the
// others are. Only the front end loads them (the game without options
// reads exactly the seven files it always has); a file missing or damaged
// costs its picture or its sound and nothing else, said in one line.
#include <allegro.h>

struct LookMedia {
    BITMAP* title = nullptr;  // sprites/title.bmp: the name, drawn large
    SAMPLE* move = nullptr;   // sound/menu_move.wav: the lit item moved
    SAMPLE* choose = nullptr; // sound/menu_choose.wav: Enter
    SAMPLE* back = nullptr;   // sound/menu_back.wav: Escape
    SAMPLE* refuse = nullptr; // sound/menu_refuse.wav: not possible
};

// Loaded once, checked as the match's media are; what cannot be loaded is
// null. Later calls give what the first loaded.
const LookMedia& load_look_media();
// What was loaded so far: nothing before load_look_media (the host's wait
// of the command line's game has no title and no menu sounds).
const LookMedia& load_look_media_if_loaded();
void free_look_media();

// What the lit item or the player's key did, as a sound.
enum class MenuSound { move, choose, back, refuse };
// At the effects' volume (nothing at 0); a refusal cuts the choice's sound
// that came a moment before it.
void play_menu_sound(MenuSound sound);
