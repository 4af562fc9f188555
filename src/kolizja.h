#pragma once

// True when a corner of rectangle B lies inside rectangle A. A's left edge is
// excluded, its right, top and bottom edges included; the test is not
// symmetric in A and B.
bool kolizja(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh);
