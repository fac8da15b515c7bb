#pragma once
// The kinds of behaviour modules by name: a module's kind is its number here
// and its bit in its AI core's module mask.

#include <cstdint>

#include "core/strings/string_hash.h"

inline constexpr uint32_t module_kind_count = 43;

// Texts and hashes, by kind. Some names carry the suffix "_inode", some do
// not; they are kept as the data names them.
extern const char* const module_kind_texts[module_kind_count];
extern const uint32_t module_kind_names[module_kind_count];

// The first kind whose name has this hash, or module_kind_count.
uint32_t module_kind_from_name(string_hash name);
