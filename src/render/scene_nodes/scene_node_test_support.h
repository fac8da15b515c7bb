#pragma once
// What the scene-node tests share: a register compared component by
// component, and an instance's lighting slot filled or emptied.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/math/vector4.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/lights/object_lighting.h"

inline void expect_vector(const vector4& got, const vector4& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
  EXPECT_FLOAT_EQ(got.w, want.w) << what;
}

// A test scene's parameter block: the presence mask, then 64 slot words.
struct scene_param_block {
  uint64_t present = 0;
  uint32_t values[64] = {};
};

// The lighting slot of an instance record (two mask words, then a word per
// slot id) set to `e`, or cleared for null.
inline void put_instance_environment(uint32_t* instance_data, const environment_state* e) {
  const uint32_t slot = mesh_param.lights;
  instance_data[slot >> 5] = e != nullptr ? 1u << (slot & 31) : 0u;
  instance_data[2 + slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
}
