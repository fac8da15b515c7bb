/*
 * Builds the material state that a draw starts from. cowbell_frame_begin stores the frame's time
 * and fills a shared default record once; cowbell_state_begin_draw, reached directly or through
 * init, copies that record and lays the instance's transform, seed, mode and variation over it;
 * apply_material_animation then applies the animation file to the context and multiplies in the
 * instance's tint, opacity and matrices. A context must be begun before it is animated, since
 * beginning it overwrites the whole record. Times, defaults and parameter ids are globals shared
 * by these steps.
 */
#include "render/materials/material_animation_context.h"

#include <xmmintrin.h>

#include <cstddef>
#include <cstring>

#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"

namespace {

cowbell_instance_param_ids register_ids() {
  cowbell_instance_param_ids ids{};
  ids.seed = ngl_register_instance_param();
  ids.mode = ngl_register_instance_param();
  ids.variation = ngl_register_instance_param();
  ids.colour_matrix = ngl_register_instance_param();
  ids.texcoord_matrix = ngl_register_instance_param();
  return ids;
}

// Stays true until cowbell_frame_reset, so the record is filled once and not per frame; what
// changes by frame or draw is written over the copy.
bool defaults_built = false;

void build_defaults_once() {
  if (defaults_built) return;
  defaults_built = true;
  cowbell_state_build_defaults(cowbell_state_defaults);
}

// Instance values are 32-bit words, so where pointers are 64 bits an address passed this way must
// lie in the low 4 GiB.
const float* float_pointer(uint32_t word) { return reinterpret_cast<const float*>(static_cast<uintptr_t>(word)); }
const matrix4x4* matrix_pointer(uint32_t word) {
  return reinterpret_cast<const matrix4x4*>(static_cast<uintptr_t>(word));
}

}  // namespace

namespace {
cowbell_instance_param_ids cowbell_ids{};
}  // namespace

void cowbell_instance_params_register() { cowbell_ids = register_ids(); }

const cowbell_instance_param_ids& cowbell_instance_params() {
  ngl_register_fixed_instance_params();
  return cowbell_ids;
}
float cowbell_frame_time = 0.0f;
float cowbell_previous_frame_time = 0.0f;
material_animation_context cowbell_state_defaults{};

// Leaves local_to_world and seed alone, since cowbell_state_begin_draw sets both for each draw.
void cowbell_state_build_defaults(material_animation_context& s) {
  s.object_matrix.set_identity();
  s.diffuse_colour_matrix.set_identity();
  s.texture_transform.set_identity();
  s.texture_vectors[0] = {1.0f, 1.0f, 1.0f, 1.0f};
  s.texture_vectors[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  s.texture_vectors[2] = {1.0f, 1.0f, 1.0f, 1.0f};
  s.texture_vectors[3] = {0.0f, 0.0f, 0.0f, 0.0f};
  s.fresnel = {0.0f, 0.0f, 1.0f, 1.0f};
  s.rim_lighting = {0.0f, 0.0f, 0.0f, 3.0f};
  s.normal_decode = {2.0f, 2.0f, -1.0f, -1.0f};
  s.time = cowbell_frame_time;
  s.mode = 0;
  s.variation = 0;
  s.variation_copy = 0;
  s.diffuse_texture = nullptr;
  s.phat_height_band[0] = s.phat_height_band[1] = 0.0f;
  s.reserved_float = 0.0f;
  s.mip_filter = 2;
  s.filter_2 = 2;
  s.filter_3 = 1;
  s.mesh_kill = 0;
  std::memset(s.pad0, 0, sizeof s.pad0);
  s.file_depth = 0;
  std::memset(s.pad, 0, sizeof s.pad);
}

void cowbell_frame_begin() {
  cowbell_previous_frame_time = cowbell_frame_time;
  cowbell_frame_time = render_game().game_time();
  // Comes after the time is stored, because building the defaults reads cowbell_frame_time.
  build_defaults_once();
}

void cowbell_frame_reset() {
  defaults_built = false;
  cowbell_state_defaults = material_animation_context{};
  cowbell_frame_time = cowbell_previous_frame_time = 0.0f;
}

void cowbell_state_begin_draw(material_animation_context& state, const nglMeshInstance* instance, uint32_t v) {
  // A draw before the first game frame (tools, tests, the loading screen)
  // still starts from real defaults, never from a zero record.
  build_defaults_once();
  // One block copy in 16-byte moves (both sides are 16-aligned): every node
  // of the three context kinds takes one per frame, and the compiler's own
  // copy of this size is a string move, several times slower.
  const auto* from = reinterpret_cast<const __m128*>(&cowbell_state_defaults);
  auto* to = reinterpret_cast<__m128*>(&state);
  // The count rounds down, so the struct's size must stay a multiple of 16 or its tail would not
  // be copied.
  for (size_t i = 0; i < sizeof state / sizeof(__m128); ++i) _mm_store_ps(reinterpret_cast<float*>(to + i), from[i]);
  // The copied time dates from when the defaults were built, so the current frame's replaces it.
  state.time = cowbell_frame_time;
  state.seed = mt_temper(v);
  if (instance == nullptr) {
    state.local_to_world.set_identity();
    state.variation_copy = state.variation;
    return;
  }
  state.local_to_world = instance->local_to_world;
  // Compressed positions: the instance record's scales bring them back to
  // object space.
  const auto* compression = reinterpret_cast<const mesh_instance_record*>(instance->params);
  if (compression != nullptr && (compression->flags & ngl_instance_scaled) != 0) {
    state.object_matrix.set_identity();
    state.object_matrix.m[0][0] = compression->scale[0];
    state.object_matrix.m[1][1] = compression->scale[1];
    state.object_matrix.m[2][2] = compression->scale[2];
  }
  const uint32_t* record = instance->instance_data;
  const cowbell_instance_param_ids& ids = cowbell_instance_params();
  uint32_t value = 0;
  // The seed made from v stands unless the instance carries its own.
  if (ngl_instance_value(record, ids.seed, &value)) state.seed = mt_temper(value);
  if (ngl_instance_value(record, ids.mode, &value)) state.mode = value;
  if (ngl_instance_value(record, ids.variation, &value)) state.variation = value;
  // Copied after the instance's variation is read; earlier it would keep the default.
  state.variation_copy = state.variation;
}

material_animation_context& material_animation_context::init(const nglMeshInstance* instance,
                                                             const nglMeshSection* section) {
  // The section's address, cut to 32 bits, is the fallback seed, so draws of one section share it
  // unless their instances set one.
  cowbell_state_begin_draw(*this, instance, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section)));
  return *this;
}

void apply_material_animation(const void* animation, const nglMeshInstance* instance,
                              material_animation_context& context) {
  const auto* file = static_cast<const CowbellFile*>(animation);
  context.animation_file = file;
  cowbell_file_apply(file, context);
  if (instance == nullptr) return;
  const uint32_t* record = instance->instance_data;
  const cowbell_instance_param_ids& ids = cowbell_instance_params();
  uint32_t value = 0;
  float f = 1.0f;
  if (ngl_instance_value(record, ngl_instance_ids().colour, &value) && value != 0) {
    const float* t = float_pointer(value);
    matrix4x4& c = context.diffuse_colour_matrix;
    // One component past 100 is enough. A tint of (500, 1000, 250, 1) gives the diagonal 0.5, 1,
    // 0.25, with the identity's 1 left in the last place, and f stays 1.
    if (t[0] > 100.0f || t[1] > 100.0f || t[2] > 100.0f || t[3] > 100.0f) {
      // A tint past 100 is an absolute colour scale in thousandths: the
      // animated colour matrix gives way to it.
      c.set_identity();
      c.m[0][0] = t[0] / 1000.0f;
      c.m[1][1] = t[1] / 1000.0f;
      c.m[2][2] = t[2] / 1000.0f;
    } else {
      // Scales column k of the matrix by t[k], so the fourth component acts on the colour matrix
      // here and also on the opacity pair through f.
      for (auto& row : c.m)
        for (int k = 0; k < 4; ++k) row[k] *= t[k];
      f = t[3];
    }
  }
  // There is no test for zero here: the word holds a float's bits, not an address, and zero means
  // opacity 0. A tint alpha of 0.8 and an opacity of 0.5 leave f = 0.4.
  if (ngl_instance_value(record, ngl_instance_ids().opacity, &value)) {
    float scale;
    std::memcpy(&scale, &value, 4);
    f *= scale;
  }
  if (ngl_instance_value(record, ids.colour_matrix, &value) && value != 0)
    matrix4x4_multiply_full(context.diffuse_colour_matrix, *matrix_pointer(value));
  // Only the opacity pair (slot 4) follows the opacity factor.
  context.texture_vectors[2].x *= f;
  context.texture_vectors[3].x *= f;
  if (ngl_instance_value(record, ids.texcoord_matrix, &value) && value != 0)
    matrix4x4_multiply_full(context.texture_transform, *matrix_pointer(value));
}
