#pragma once

// A way to play as the entry starts it. The command line names one way;
// the start-up, the same for every way and in its one order, calls the
// way's two hooks in their places: before the library and the window (a
// port taken, a host found, a recording read, the settings read), and
// after the whole start-up, to play.
#include "game.h"

#include <functional>

// What a way asks of the start-up before the window opens.
struct StartRequest {
    int scale = 1;              // every pixel of the picture an N x N block
    bool largest = false;       // the largest enlargement that fits the monitor
    bool fullscreen = false;    // the whole monitor, the picture centred
    bool wake_on_ticks = false; // the loop sleeps between ticks, woken by the clock
};

struct WayToPlay {
    // Before the library starts: -1 to go on to the window, or the exit
    // status to end with now (a listing printed, a refusal said in a line).
    std::function<int(StartRequest& start)> before_window;
    // After the start-up (the window, the keyboard, the sound, the clock,
    // the media, the match set up, the music playing, the focus watched):
    // plays until the player leaves or the match ends.
    std::function<void(MatchState& state, GameAssets& assets)> play;
};

// A way that ends before any window with the status its hook returns.
inline WayToPlay way_before_any_window(const std::function<int()>& run) {
    WayToPlay way;
    way.before_window = [run](StartRequest&) { return run(); };
    return way;
}
