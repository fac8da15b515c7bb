/*
 * Answers each lookup with null through whichever out pointers the caller supplied.
 */
#include "world/renderer_resource_lookup.h"

void renderer_resource_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot) {
  if (handle != nullptr) *handle = nullptr;
  if (slot != nullptr) *slot = nullptr;
}
