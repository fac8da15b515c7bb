/*
 * Builds matching name and hash tables by expanding one .inc list, so an index means the same
 * variable id in both.
 */
#include "anim/als_variable_names.h"

const char* const als_variable_names[als_var::stored_count] = {
#define ALS_NUM(name) #name,
#define ALS_VEC(name) #name,
#define ALS_ID(name) #name,
#include "anim/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
};

const uint32_t als_variable_hashes[als_var::stored_count] = {
#define ALS_NUM(name) mash_name_hash(#name),
#define ALS_VEC(name) mash_name_hash(#name),
#define ALS_ID(name) mash_name_hash(#name),
#include "anim/als_variable_names.inc"
#undef ALS_NUM
#undef ALS_VEC
#undef ALS_ID
};

int32_t als_variable_find(uint32_t name_hash) {
  // Linear scan in id order; should two names hash alike, the lower id wins.
  for (uint32_t i = 0; i < als_var::stored_count; ++i)
    if (als_variable_hashes[i] == name_hash) return static_cast<int32_t>(i);
  return -1;
}
