#pragma once
// The game's resource lookup that the renderer consults first when it looks
// a resource up by name hash and tag: the pack system's renderer-resource
// lookup (the current context's merged packages, the default texture for a
// missing "TEX").

#include <cstdint>

// (out handle, name hash, tag, out slot); *handle = null when nothing is found.
void renderer_resource_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot);
