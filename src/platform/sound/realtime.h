#pragma once

// Real-time priority for the thread that feeds the sound server, as a
// desktop user gets it. A thread at real-time priority runs ahead of the
// rest of the desktop, so a busy machine does not starve the sound.
//
// Where the system grants it directly (root, or RLIMIT_RTPRIO, which is 0
// for an ordinary Debian user) the thread is made real-time at once;
// elsewhere RealtimeKit is asked (org.freedesktop.RealtimeKit1 on the
// system bus, as SDL and PipeWire's clients do), which asks polkit, which
// grants it to a desktop's active session. The D-Bus call blocks (25 s at
// worst): it is made from a thread of its own, once, never from inside a
// stream's callback. RealtimeKit wants RLIMIT_RTTIME set, a limit on the
// CPU time a real-time thread may take without blocking: past its soft
// limit the kernel raises SIGXCPU, and the thread then leaves real-time
// instead of the game ending. Nothing is said when none of it is there.

// On the sound thread, at every block: the first call notes the thread and
// starts the asking; every later one returns at once.
void note_sound_thread();
