#pragma once
// The game's resource lookup that the renderer consults first when it looks
// a resource up by name hash and tag.
//
// TODO(world): the search of the current context's merged packages and the
// default texture for a missing "TEX".

#include <cstdint>

// (out handle, name hash, tag, out slot); finds nothing yet: *handle = null.
void renderer_resource_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot);
