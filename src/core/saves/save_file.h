// The save file of one slot: a 32-bit payload length n and n payload bytes,
// nothing else, in the user-visible folder that `TWL` names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32/win_types.h"

// Room for the user folder, as the platform's path limit allows.
constexpr size_t save_folder_capacity = 260;
// Room for a whole slot file path (folder, "\\Save ", number, ".tmp").
constexpr size_t save_path_capacity = save_folder_capacity + 32;

// "<user folder>\\Save <slot + 1>". False (and an empty path) when the
// folder is unknown or the path does not fit.
bool save_file_path(uint32_t slot, char* path, size_t capacity);

// A slot file's path as the user finds it on the host, for the reports:
// the Windows form the game works with names no file the user can look for.
std::string save_file_path_shown(const char* path);

enum class save_read_result {
  loaded,
  missing,  // no such file
  corrupt,  // the length word is not the file size - 4, or the file is too large
  failed,   // the file is there but could not be opened or read
};

// Reads the slot file into `image` (file image: length word + payload).
// Only a file of 4 to `capacity` bytes whose length word is its size - 4
// loads; then *payload_length is that word. Otherwise *payload_length is 0;
// a file that opens but does not load leaves a zero length word and none
// of its bytes in the image, while a file that is missing or cannot be
// opened leaves the image as it was. Damage and read errors are reported; a missing file is not (an
// empty slot is no error).
save_read_result save_file_read(const char* path, uint8_t* image, uint32_t capacity, uint32_t* payload_length);

// Checks an open slot file the way save_file_read would, without keeping
// its bytes: loaded (it would load), corrupt or failed.
save_read_result save_file_check(HANDLE file, const char* path, uint32_t capacity);

// Writes the image (`size` bytes) to a temporary file beside `path`, flushes
// it and renames it over the slot file, so a write that fails at any step
// leaves the previous save as it was. Failures are reported; false then.
bool save_file_write(const char* path, const uint8_t* image, uint32_t size);
