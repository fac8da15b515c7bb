// The dictionary of the animation logic system's variables: every id, its
// kind and its name. Ids 0-160 are stored (set by the actor's code and
// scripts), 161-274 computed (worked out from the actor when a rule asks).
// The animation logic files, the AI parameters and the hero's code address
// the variables by id; scripts and tuning data name them, so each id keeps
// the string_hash of its name in one table shared by every user.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

namespace als_var {
enum id : uint32_t {
#define ALS_NUM(name) name,
#define ALS_VEC(name) name,
#define ALS_ID(name) name,
#define ALS_CNUM(name) name,
#define ALS_CVEC(name) name,
#define ALS_CID(name) name,
#include "anim/als/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
#undef ALS_CNUM
#undef ALS_CVEC
#undef ALS_CID
  variable_count,
  stored_count = CURRENT_TIME_IN_SECONDS,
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
static_assert(als_var::stored_count == 161 && als_var::variable_count == 275);
static_assert(als_var::CURRENT_UP_VECTOR == 255 && als_var::ENTITY_ID == 261);

// Names and their hashes, indexed by id (0 .. variable_count - 1).
extern const char* const als_variable_names[als_var::variable_count];
extern const uint32_t als_variable_hashes[als_var::variable_count];

// The id whose name hashes to `name_hash`, or -1.
int32_t als_variable_find(uint32_t name_hash);

// The id whose name hashes to `name_hash` (a linear search in id order);
// 0 (DESIRED_SPEED) when no name matches, the empty name included.
uint32_t als_variable_index(uint32_t name_hash);

enum als_variable_kind_t : uint32_t {
  ALS_VARIABLE_NUMBER = 0,
  ALS_VARIABLE_VECTOR = 1,
  ALS_VARIABLE_HASH = 2,
  ALS_VARIABLE_NONE = 3,  // an id above 274
};
// Numbers 0-140 and 161-254, vectors 141-155 and 255-260, hashes 156-160
// and 261-274.
constexpr als_variable_kind_t als_variable_kind(uint32_t index) {
  if (index < 141) return ALS_VARIABLE_NUMBER;
  if (index < 156) return ALS_VARIABLE_VECTOR;
  if (index < 161) return ALS_VARIABLE_HASH;
  if (index < 255) return ALS_VARIABLE_NUMBER;
  if (index < 261) return ALS_VARIABLE_VECTOR;
  if (index < 275) return ALS_VARIABLE_HASH;
  return ALS_VARIABLE_NONE;
}
