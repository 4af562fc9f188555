#pragma once

// The arcade match's show ("Oprawa meczu"; --plain turns it off): a hit's
// pitch and side, the trail behind a fast ball, the rally counted, the
// flash of a point. Off, the arcade match is drawn and heard as it was
// before the show; the classic rules never have one. On unless told.
void set_match_show(bool on);
bool match_show();
