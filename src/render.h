#pragma once

#include "enlarged_frame.h"
#include "game.h"

#include <string>
#include <vector>

// Composes the frame in the back buffer and copies the visible 640x480 of it
// to the screen in one piece. Reads the state, changes nothing. A note, when
// given, is written across the middle of the field (a network game that
// waits for the other player).
void draw_frame(const MatchState& state, const GameAssets& assets, const char* note = nullptr);
// A short line (at most 20 characters) in the bar above the field, beside
// the left score: how many watch, how far behind a watcher is; from the
// next frame on; null for none, as in every game nobody watches.
void set_corner_text(const char* text);

// A picture laid over every frame composed from now on, its mask colour
// showing the frame (the front end's title over its demo); null for none,
// as in every match.
void set_frame_overlay(BITMAP* overlay);

// Where the 640x480 picture goes in the window: at (x, y), every pixel an
// N x N block. The default, 1 at (0, 0), is a plain copy; enlarged on X11,
// the picture is written straight into the window's image.
void place_frame(int scale, int x, int y);
// The bare game copies every frame whole, as it always has (the default);
// every other start sends the window only what changed since the last
// frame shown, at every size, and nothing for a frame equal to it.
void send_whole_frames(bool whole);
// A point of the window (the mouse's) as a point of the 640x480 picture.
void window_to_picture(int wx, int wy, int& x, int& y);

// The front end's screens: the frame composed in the back buffer without
// being shown (a field paused behind a menu), and the whole back buffer
// shown, enlarged as the field is.
void compose_frame(const MatchState& state, const GameAssets& assets, const char* note = nullptr);
void show_whole_picture(const GameAssets& assets);

// What differs between the frame of `was` and that of `now`, as areas of
// the picture, at most FRAME_CHANGES_MAX (a score changed: the whole
// picture): the paddles and the ball where they were and are, and the
// arcade match's show (the trail, the rally's count, a point's flash).
inline constexpr int FRAME_CHANGES_MAX = 12;
int frame_changes(const MatchState& now, const MatchState& was, const GameAssets& assets,
                  FrameArea* out);

// PADDLEBALL_SCREEN_TEXT=FILE: what the screen shows, as text, for tests
// and screen readers (the front end's menus, a match begun, the host's
// wait); nothing without it. The same text again is not written again.
void write_screen_text_file(const std::string& text);
