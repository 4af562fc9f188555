#pragma once

#include <cstddef>
#include <cstdint>

// The library's loaders trust what a file says about itself: a damaged BMP
// can crash load_bmp or keep it reading for minutes, and a WAV can make
// load_sample allocate whatever its header declares. These checks accept
// only files that the loaders read correctly and entirely from within the
// file, so that a damaged one ends the game with its message instead.

bool bmp_is_loadable(const uint8_t* data, size_t size);
bool wav_is_loadable(const uint8_t* data, size_t size);

enum class MediaKind { bmp, wav };

// Reads the file once and checks it; false if it can't be read or fails.
bool media_file_is_loadable(const char* path, MediaKind kind);

// The size of the picture load_bmp makes of the file, without loading it:
// false if the file can't be read or fails the check.
bool loadable_bmp_size(const char* path, int& w, int& h);
