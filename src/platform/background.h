#pragma once

// The library's background thread, made the game's own.
//
// On Unix the library runs its background functions (the X input handler,
// a sound driver's update) from one thread that wakes every 1 ms
// (select with a 1 ms timeout) and calls them about every 10 ms: a
// thousand wake-ups a second whether anything is due or not, which alone
// cost about 2 % of a core in a game held in the background. The
// extension point is the library's background manager, a table of
// functions in writable exported data (_bg_man_pthreads, aintunix.h) that
// the X system driver starts during allegro_init. This module fills that
// table with a manager that calls the same functions on the same 10 ms
// cadence while the game plays, sleeping until each call is due, and only
// every 50 ms while the game is held, so the focus coming back is still
// seen at once to the eye.

// Before allegro_init.
void use_game_background_manager();

// While the game is held the background functions run rarely.
void slow_background_while_held(bool held);
