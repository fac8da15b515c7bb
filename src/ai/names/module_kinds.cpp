/*
 * Expands one list into texts and hashes by kind, and finds a kind by walking the hashes in order.
 * A name without a match gives module_kind_count, which is not a valid index.
 */
#include "ai/names/module_kinds.h"

#include "resources/classes/mash_name_hash.h"

const char* const module_kind_texts[module_kind_count] = {
#define MODULE_KIND(name) name,
#include "ai/names/module_kinds.inc"
#undef MODULE_KIND
};
const uint32_t module_kind_names[module_kind_count] = {
#define MODULE_KIND(name) mash_name_hash(name),
#include "ai/names/module_kinds.inc"
#undef MODULE_KIND
};

uint32_t module_kind_from_name(string_hash name) {
  for (uint32_t i = 0; i < module_kind_count; ++i)
    if (module_kind_names[i] == name.value) return i;
  return module_kind_count;
}
