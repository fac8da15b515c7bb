#include "core/options/development_option.h"

// TODO(core): look the key up in the option list and write the value.
void set_option_flag(const char* key, bool value) {}
void set_option_number(const char* key, uint32_t value) {}
void set_option_text(const char* key, const char* text) {}
