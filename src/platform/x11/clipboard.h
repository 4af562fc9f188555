#pragma once

// Text put on the desktop's clipboard (X's CLIPBOARD selection), for the
// player to paste into a chat. Through xclip, which stays to hand the text
// to whoever pastes it; false when there is no xclip.
#include <string>

bool put_on_clipboard(const std::string& text);

// What the clipboard holds, at most max_bytes of it, within half a second;
// empty when nothing (or no xclip).
std::string clipboard_text(size_t max_bytes);
