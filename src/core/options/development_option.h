#pragma once
// Development options by key: the setters the command line and scripts use.
// A key that names no option does nothing.
//
// TODO(core): the options themselves (development_option_base and its typed
// variants, the process-wide list, find by section and key, descriptors)
// live here; until they exist no key names an option, so the setters have
// nothing to set.

#include <cstdint>

// Writes the bool value of the option with this key.
void set_option_flag(const char* key, bool value);
// Writes the 32-bit value word (an integer, or a float's bits).
void set_option_number(const char* key, uint32_t value);
// Assigns the text to the option's text value.
void set_option_text(const char* key, const char* text);
