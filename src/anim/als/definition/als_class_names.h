// The class names and parameter names of the animation logic system whose
// string_hash values the program keeps: the definition records, the rules,
// the meta animations and the motion compensators answer and compare class
// hashes; states, meta animations and motion compensators read their
// parameters by the hash of the parameter name. The same hash function
// serves scripts, ".ALS" files and parameter lists, so a name hashed
// anywhere matches these values.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

inline constexpr uint32_t als_class_name_count = 160;
inline constexpr uint32_t als_param_name_count = 112;

extern const char* const als_class_names[als_class_name_count];
extern const uint32_t als_class_name_hashes[als_class_name_count];
extern const char* const als_param_names[als_param_name_count];
extern const uint32_t als_param_name_hashes[als_param_name_count];

// One constant per parameter name: als_param::script_exe and so on.
namespace als_param {
#define ALS_PARAM(name) inline constexpr uint32_t name = mash_name_hash(#name);
#include "anim/als/definition/als_param_names.inc"
#undef ALS_PARAM
}  // namespace als_param
