#pragma once
// The renderer's registries are keyed skip lists (core/locks/skip_list.h):
// one list type for shaders, geometry shaders and every named resource;
// each registry reads its key through its own policy.

#include "core/locks/skip_list.h"

using nglSkipList = skip_list;

// Resources whose name record ({text, hash}) heads the object: the key is
// the object's second word (meshes, materials, fonts, effects, morph sets).
struct ngl_resource_name_key {
  static uint32_t of(const void* object) { return static_cast<const uint32_t*>(object)[1]; }
};
