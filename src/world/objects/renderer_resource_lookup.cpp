/*
 * Forwards the renderer's lookup to the pack system, passing both output pointers through
 * untouched.
 */
#include "world/objects/renderer_resource_lookup.h"

#include "resources/packs/resource_context.h"

void renderer_resource_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot) {
  resource_renderer_lookup(handle, name_hash, tag, slot);
}
