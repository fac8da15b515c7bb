#include "render/materials/material_animation_context.h"

#include <xmmintrin.h>

#include <cstddef>

#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

// The MT19937 output tempering: neighbouring sections get unrelated seeds.
uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  return y ^ (y >> 18);
}

material_animation_context build_defaults() {
  material_animation_context d{};
  d.diffuse_colour_matrix.set_identity();
  d.local_to_world.set_identity();
  d.texture_transform.set_identity();
  d.fourth_matrix.set_identity();
  // Every channel passes through: multipliers 1, addends 0.
  d.texture_vectors[0] = {1.0f, 1.0f, 1.0f, 1.0f};
  d.texture_vectors[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  d.texture_vectors[2] = {1.0f, 1.0f, 1.0f, 1.0f};
  d.texture_vectors[3] = {0.0f, 0.0f, 0.0f, 0.0f};
  return d;
}

// Built once, before the first frame.
const material_animation_context defaults = build_defaults();

}  // namespace

material_animation_context& material_animation_context::init(const nglMeshInstance* instance,
                                                             const nglMeshSection* section) {
  // One block copy in 16-byte moves (both sides are 16-aligned): every node
  // of the three context kinds takes one per frame, and the compiler's own
  // copy of this size is a string move, several times slower.
  const auto* from = reinterpret_cast<const __m128*>(&defaults);
  auto* to = reinterpret_cast<__m128*>(this);
  for (size_t i = 0; i < sizeof defaults / sizeof(__m128); ++i) _mm_store_ps(reinterpret_cast<float*>(to + i), from[i]);
  if (instance != nullptr) local_to_world = instance->local_to_world;
  variation_seed = temper(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
  // TODO(materials): the per-instance values of the instance parameters.
  return *this;
}

void apply_material_animation(const void* animation, const nglMeshInstance* instance,
                              material_animation_context& context) {
  // TODO(materials): run the animation file's nodes on the context and the
  // instance's tint parameters after them.
  (void)animation;
  (void)instance;
  (void)context;
}
