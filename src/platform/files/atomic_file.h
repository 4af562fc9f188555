#pragma once

// Small files of the game's own (what it learnt, its settings), read with a
// bound and written whole or not at all.
#include <cstddef>
#include <string>

// The whole of a regular file of at most max_bytes. False for anything else:
// missing, unreadable, a folder, a FIFO (never waited on), larger.
bool read_small_file(const std::string& path, size_t max_bytes, std::string& text);

// Writes text to a temporary file beside path, flushes it to the disk and
// renames it over path, so that a crash or a full disk leaves the old file
// or the new one, never a half. False, with the reason, when it cannot.
bool write_file_atomically(const std::string& path, const std::string& text, std::string& why);
