#pragma once

// Shows a message in a box that waits until the player dismisses it. On this
// platform the library's own box turns every letter beyond Latin-1 into '^',
// so on X11 the game runs xmessage itself, with the text in UTF-8; where no
// box can be shown the exact text goes to standard error. On other platforms
// allegro_message serves.
void show_message(const char* text);
