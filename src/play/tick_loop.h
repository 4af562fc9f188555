#pragma once

// The one loop every way to play turns on: two people, the computer, a
// recording played, both sides of a network match, the watchers and the
// title's demo. Each turn looks (Escape, the holds, what came from
// outside) once, runs every tick that is due with no bound on the
// catch-up, draws once after the ticks that ran, and then rests until
// something wakes it: the clock's callback when a tick falls due, the X
// server, a change of focus, an ending signal, a broker's message, or a
// way's own sockets. No turn spins, and no sleep of its own makes a tick
// late.
//
// The bare game keeps the loop it has always had (rests false): it draws
// again at once and never waits.
#include <functional>
#include <vector>

struct TickLoop {
    // Once a turn, before the ticks. False leaves the loop, no tick run.
    std::function<bool()> look;
    // One tick that is due. False leaves the loop after it (a match won,
    // a recording at its end); the ticks still due stay due.
    std::function<bool()> tick;
    // After the ticks, once a turn: `ran` says whether any did. A way
    // draws when ticks ran or when something else on its screen changed.
    std::function<void(bool ran)> draw;
    // Besides the clock, the window, the focus, the ending signals and the
    // broker: the descriptors whose news the look takes (a link's sockets).
    std::function<void(std::vector<int>& fds)> watched;
    bool rests = true;
};

// One turn; false once the loop is left.
bool tick_loop_turn(const TickLoop& loop);
// Turns until the look or a tick leaves.
void run_tick_loop(const TickLoop& loop);

// The rest alone, for a way's own waits while it turns no ticks (a pause
// screen's link, a host's wait): until a tick is due or something wakes it,
// at most at_most_ms.
void rest_until_woken(const std::vector<int>& watched, int at_most_ms);
