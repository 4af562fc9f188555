// The arcade match's show, on or off; see show.h.
#include "show.h"

static bool show_on = true;

void set_match_show(bool on) {
    show_on = on;
}

bool match_show() {
    return show_on;
}
