#pragma once
// The render material set: materials and shaders found by name, for the
// post-process filters and the radar. Created once by the render set-up.
//
// TODO(render): which lists the set keeps and how its lookup by name finds a
// material or a shader are not known (only its size, 24 bytes, and its
// users are); until then nothing is found.

#include <cstdint>

class render_material_set {
 public:
  render_material_set() = default;
  render_material_set(const render_material_set&) = delete;
  render_material_set& operator=(const render_material_set&) = delete;

  // The material of that name, or null.
  void* find_material(const char* name) const;

  uint32_t words[6] = {};
};
static_assert(sizeof(render_material_set) == 24);

// Null until the render set-up creates it.
extern render_material_set* g_render_material_set;
