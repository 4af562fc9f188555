#pragma once

// The main thread's rest between two looks. It sleeps in the kernel until
// one of the descriptors turns readable: `wakes` only wake (eventfds and
// pipes that other threads write to say "look again") and are emptied
// here, so that one wake is one return; `watched` are read by their own
// owners (the X connection, a link's sockets, the ending signals' pipe)
// and left as they are. at_most_ms bounds the sleep (-1: none).
#include <vector>

void rest_until_readable(const std::vector<int>& wakes, const std::vector<int>& watched,
                         int at_most_ms);

// Written by any thread that has queued something for the main thread to
// take (a broker's message, from libmosquitto's own thread); readable
// until a rest empties it. Made at the first call of either.
int outside_news_fd();
void wake_for_outside_news();
