#pragma once
// Ini files that set development options: section headers in square
// brackets, "key = value" lines, "include = file" lines, comments after ";",
// "#" or "//", and the legacy keys accepted before the first section header.

#include <cstdint>

// How deep include lines may nest (the file given to ini_load_file is the
// first level). An include beyond it is reported and not read; a file that is
// already being read (one that includes itself, directly or through others)
// is reported and not read again.
constexpr int ini_include_depth_limit = 16;

// Longest token and section name the reader keeps; longer ones are cut and
// reported.
constexpr int ini_token_capacity = 255;
constexpr int ini_section_capacity = 31;

// Reads the file (relative names resolve against the host root folder) and
// applies its values to the development options. A missing file is not an
// error and gives true; false when the file could not be read whole, or was
// refused (a name over 255 characters, an include nested too deep).
bool ini_load_file(const char* file_name);
