/*
 * Checks loaded AI data for ordering and alignment, and finds AI resources by key. The two checks
 * write a reason only when they fail and leave the buffer untouched on success.
 */
#include "ai/data/ai_resource_checks.h"

#include <cstdio>

#include "resources/packs/resource_context.h"
#include "resources/params/param_list.h"

bool ai_params_ascend(const param_list& params, const char* what, char* why, uint32_t why_size) {
  const mash_ptr_vector<param_base>* v = params.entries;
  if (v == nullptr || v->count == 0) return true;
  // A count without an array would make the loop below read through null.
  if (v->data == nullptr) {
    std::snprintf(why, why_size, "%s: %u parameters without storage", what, v->count);
    return false;
  }
  for (uint32_t i = 0; i < v->count; ++i) {
    if (v->data[i] == nullptr) {
      std::snprintf(why, why_size, "%s: parameter %u missing", what, i);
      return false;
    }
    // Strictly less, so equal names fail too: 0x10 after 0x10 is refused. The previous entry was
    // tested for null one pass earlier.
    if (i > 0 && !(v->data[i - 1]->name < v->data[i]->name)) {
      std::snprintf(why, why_size, "%s: parameter names out of order at %u (0x%08x after 0x%08x)", what, i,
                    v->data[i]->name, v->data[i - 1]->name);
      return false;
    }
  }
  return true;
}

bool ai_object_aligned(const void* object, uint32_t alignment, char* why, uint32_t why_size) {
  // The mask needs a power of two: for 16 it is 15, and an address ending in 0x28 leaves 8 and
  // fails.
  if ((reinterpret_cast<uintptr_t>(object) & (alignment - 1)) == 0) return true;
  std::snprintf(why, why_size, "object off a %u-byte boundary", alignment);
  return false;
}

void* ai_resource_find(resource_key key, resource_pack_slot* slot) {
  if (slot == nullptr) return resource_find(key, nullptr, nullptr);
  // Keeps the slot current until the search has returned.
  resource_context_scope scope(slot);
  return resource_find(key, nullptr, nullptr);
}
