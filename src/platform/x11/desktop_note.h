#pragma once

// A note on the desktop (org.freedesktop.Notifications over the session's
// D-Bus, through libnotify), for news that comes while the game's window
// is not the one the player looks at. Shown on a thread of its own, so
// that a slow or missing notification server never holds the game up;
// nothing happens where the session has no bus.
#include <string>

void note_on_desktop(const std::string& summary, const std::string& body);
