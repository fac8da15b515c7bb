/*
 * Expands one .inc list twice, into a table of names and a table of their hashes, in the same
 * order as the header's enum, so an id indexes both. The lookups scan the hashes from id 0 upward.
 */
#include "anim/als/als_variable_names.h"

const char* const als_variable_names[als_var::variable_count] = {
#define ALS_NUM(name) #name,
#define ALS_VEC(name) #name,
#define ALS_ID(name) #name,
#define ALS_CNUM(name) #name,
#define ALS_CVEC(name) #name,
#define ALS_CID(name) #name,
#include "anim/als/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
#undef ALS_CNUM
#undef ALS_CVEC
#undef ALS_CID
};

const uint32_t als_variable_hashes[als_var::variable_count] = {
#define ALS_NUM(name) mash_name_hash(#name),
#define ALS_VEC(name) mash_name_hash(#name),
#define ALS_ID(name) mash_name_hash(#name),
#define ALS_CNUM(name) mash_name_hash(#name),
#define ALS_CVEC(name) mash_name_hash(#name),
#define ALS_CID(name) mash_name_hash(#name),
#include "anim/als/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
#undef ALS_CNUM
#undef ALS_CVEC
#undef ALS_CID
};

int32_t als_variable_find(uint32_t name_hash) {
  for (uint32_t i = 0; i < als_var::variable_count; ++i)
    if (als_variable_hashes[i] == name_hash) return static_cast<int32_t>(i);
  return -1;
}

uint32_t als_variable_index(uint32_t name_hash) {
  int32_t found = als_variable_find(name_hash);
  // The sign is tested before the cast because -1 would become 0xFFFFFFFF, far past the end of
  // both tables.
  return found < 0 ? 0u : static_cast<uint32_t>(found);
}
