#pragma once

// The plain INI text of the game's own files: `[section]` lines, `name =
// value` lines, comments after `#` or `;` at a line's start, spaces around
// each part dropped, CRLF taken as LF. Lines of any length; nothing is
// allocated for the text itself.
#include <cstddef>
#include <functional>
#include <string_view>

using IniValueFound =
    std::function<void(std::string_view section, std::string_view name, std::string_view value)>;

// Calls found for each `name = value` line, with the section it stands in
// (empty before the first). Other lines are passed over.
void each_ini_value(const char* text, size_t size, const IniValueFound& found);

// A count in plain decimal, no sign, within [low, high].
bool ini_count(std::string_view value, int low, int high, int& out);
