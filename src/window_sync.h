#pragma once

// The library reads X input and sends its drawing to the X server from its
// own background thread, about every 10 ms, which adds up to 10 ms to every
// key press and another 10 ms to every frame. These do both at once.
void read_window_input_now(); // key[] up to date with every event the server has sent
void show_frame_now();        // the frame just copied to screen goes to the server
