#pragma once
// The built-in table of named global texts: their names in position order and
// the string_hash of each (in the same, unsorted, order).

#include <cstdint>

#include "resources/text/localized_string_table.h"

// global_text_count names, in position order.
const char* const* global_text_names();
// global_text_count hashes, in position order.
const uint32_t* global_text_name_hashes();

// The name at a position; null outside 0 .. global_text_count - 1.
const char* global_text_name(int32_t index);
