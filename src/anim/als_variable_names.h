// The names of the animation logic system's stored variables, by id. The
// animation logic files, the AI parameters and the hero's code address these
// variables by id; scripts and tuning data name them, so each id keeps the
// string_hash of its name in one table shared by every user.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

namespace als_var {
enum id : uint32_t {
#define ALS_NUM(name) name,
#define ALS_VEC(name) name,
#define ALS_ID(name) name,
#include "anim/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
  stored_count,
};
}  // namespace als_var

inline constexpr uint32_t als_number_variable_count = 141;
inline constexpr uint32_t als_vector_variable_count = 15;
inline constexpr uint32_t als_id_variable_count = 5;
inline constexpr uint32_t als_first_vector_variable = als_number_variable_count;
inline constexpr uint32_t als_first_id_variable = als_first_vector_variable + als_vector_variable_count;
static_assert(als_var::stored_count == als_first_id_variable + als_id_variable_count);
static_assert(als_var::ATTACH_NORMAL == als_first_vector_variable);
static_assert(als_var::COMBAT_PRIMARY_TARGET_ID == als_first_id_variable);

// Names and their hashes, indexed by id (0 .. stored_count - 1).
extern const char* const als_variable_names[als_var::stored_count];
extern const uint32_t als_variable_hashes[als_var::stored_count];

// The id whose name hashes to `name_hash`, or -1.
int32_t als_variable_find(uint32_t name_hash);
