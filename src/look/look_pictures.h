#pragma once

// The pictures every screen is made over, each made once and kept: the
// pitch as a match starts on it (without the score line), its dimmed
// twin the panels are cut from, the field of a held match dimmed once, and
// the layer a screen's own parts are composed into. The colours are taken
// from the game's own pictures, so the look follows its media.
#include "game.h"

#include <allegro.h>

BITMAP* pitch_picture(const GameAssets& assets);
BITMAP* dimmed_pitch(const GameAssets& assets);
// The back buffer as it stands (the field just composed), dimmed; made
// again only when the field is another.
BITMAP* dimmed_field(const GameAssets& assets, const MatchState& field);
BITMAP* screen_layer();

// The field's lines (the touchline's colour) and the left paddle's body.
int line_colour(const GameAssets& assets);
int band_colour(const GameAssets& assets);

// The pixels of `from` at a little under half their brightness, into `to`
// (of the same size); at 16 bits a shift and a mask a pixel.
void dim_picture(BITMAP* from, BITMAP* to);

void free_look_pictures();
