#pragma once
// Ini files that set development options by section and key.

// Reads the file (relative names resolve against the host root folder) and
// applies its values. A missing file is not an error: true either way.
//
// TODO(core): the tokenizer, sections, include lines and the legacy key table.
bool ini_load_file(const char* file_name);
