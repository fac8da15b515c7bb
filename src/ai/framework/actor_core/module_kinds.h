#pragma once
// The kinds of behaviour module, numbered by class name: the bit of an
// ai_core's module mask and the sort key of its module table.

#include <cstdint>

inline constexpr uint32_t module_kind_count = 43;
// The kind of a class that is not a module class.
inline constexpr uint32_t module_kind_none = 43;

// 0-42 for the module classes, module_kind_none for any other hash.
uint32_t kind_from_class_hash(uint32_t class_hash);
// The class name of a kind (null outside 0-42).
const char* module_kind_class_name(uint32_t kind);
