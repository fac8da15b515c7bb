#include "render/lights/object_lighting.h"

#include <cstring>

#include "core/base/stub_log.h"

// Zeroed whole: a draw that gathers nothing (the depth-only scenes) then
// uploads the same values every time.
object_lighting::object_lighting() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  gobo_address_u = 4;
  gobo_address_v = 4;
}

void object_lighting::clear() {
  first_word = 0;
  direct_light_count = 0;
  environment = nullptr;
}

// Once per draw each: recorded only while the frame trace is on.
void object_lighting::gather(const nglMeshInstance*, const nglMeshSection*, const matrix4x4&, const matrix4x4&,
                             uint32_t, const lighting_options&, bool, uint32_t) {
  frame_trace("object_lighting::gather");
}

void object_lighting::gather_world(const nglMeshInstance*, const nglMeshSection*, uint32_t, const lighting_options&,
                                   uint32_t) {
  frame_trace("object_lighting::gather_world");
}

void object_lighting::gather_environment(const nglMeshInstance*, const nglMeshSection*, const lighting_options&) {
  frame_trace("object_lighting::gather_environment");
}
