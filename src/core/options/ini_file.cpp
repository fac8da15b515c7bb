#include "core/options/ini_file.h"

// TODO(core): parse the file; until options exist there is nothing to set.
bool ini_load_file(const char* file_name) { return true; }
