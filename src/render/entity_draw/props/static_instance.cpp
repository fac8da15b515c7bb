/*
 * Draws the static mesh records of loaded regions. The job turns each list entry into a record
 * inside its region's data block and calls draw on it, which fills a params block, builds a
 * transform from yaw and position, and picks a level of detail by camera distance. Near the end of
 * a level's range it adds the mesh twice, at two neighbouring levels, with alpha in the sort keys.
 */
#include "render/entity_draw/props/static_instance.h"

#include <cmath>

#include "core/math/vector3d.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"

namespace {

mesh_instance_record make_shared_record() {
  mesh_instance_record r{};
  r.flags = mesh_instance_static;
  return r;
}
const mesh_instance_record shared_record = make_shared_record();

// Alpha goes above the low byte in steps of 1/256, truncated: 0.4 gives 102, and 1.0 gives 256,
// which needs a ninth bit.
uint32_t alpha_key(float a, uint32_t mode) { return (static_cast<uint32_t>(static_cast<int32_t>(a * 256.0f)) << 8) | mode; }

}  // namespace

const mesh_instance_record& static_instance_shared_record() { return shared_record; }

void static_instance::draw(float fade, region* r) const {
  if (fade < 1.0f / 255.0f || mesh == nullptr) return;
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;
  recursive_lock_guard guard(&render_list_lock);
  if (fade < 1.0f) mesh_params_set_float(params, mesh_param.alpha, fade);
  vector3d sample(light_point[0], light_point[1], light_point[2]);
  mesh_params_set_ptr(params, mesh_param.lights, render_game().environment_in_region(r, sample));
  // The multiply repeats the seed byte in all four bytes, so 0x12 becomes 0x12121212 before
  // tempering.
  mesh_params_set(params, mesh_param.seed, temper_seed(seed * 0x1010101u));
  mesh_params_set(params, mesh_param.variant, variant);
  if (void* lights = render_game().region_light_set(r)) mesh_params_set_ptr(params, mesh_param.region, lights);

  float c = std::cos(yaw), s = std::sin(yaw);
  matrix4x4 transform;
  matrix4x4_from_vectors(transform, vector3d(c, 0, s), vector3d(0, 1, 0), vector3d(-s, 0, c),
                         vector3d(position[0], position[1], position[2]));
  // A copy, so the flags and level set below stay out of the shared record.
  mesh_instance_record record = shared_record;

  // The mesh's own level-of-detail chain.
  const uint32_t levels = mesh->lod_count;
  const nglMeshLod* lod = mesh->lods;
  if (lod == nullptr || levels == 0) {
    nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), 0);
    return;
  }
  vector3d centre = po_transform_point(transform, vector3d(mesh->sphere.x, mesh->sphere.y, mesh->sphere.z));
  float d = v3_sub(camera_position(), centre).length();
  // With no switch distance beyond d, the last level stands alone with t at 0.
  uint32_t i = levels - 1;
  float t = 0.0f;
  for (uint32_t k = 0; k < levels; ++k) {
    float D = lod[k].switch_distance;
    if (D > d) {
      i = k;
      // The fade takes the last quarter of the level's range: D = 50 and d = 40 give (40 - 37.5) /
      // 12.5 = 0.2. D is above d, a length, so the divisor is positive.
      t = (d - 0.75f * D) / (0.25f * D);
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      break;
    }
  }
  // Held as a 16.16 fraction, as the level choice keeps it.
  int32_t fixed = static_cast<int32_t>(t * 65536.0f);
  t = static_cast<float>(fixed) / 65536.0f;

  record.flags |= mesh_instance_fixed_lod;
  record.lod_index = static_cast<uint32_t>(i);
  if (i == levels - 1 || fixed == 0) {
    nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), 0);
    return;
  }
  // The next level comes in over the first half of the band and this one goes out over the second:
  // t = 0.2 keeps this one whole with the next at 0.4, t = 0.6 gives 0.8 and 1.
  float u = 2.0f * t;
  float fade_out = u - 1.0f < 0.0f ? 0.0f : u - 1.0f > 1.0f ? 1.0f : u - 1.0f;
  float fade_in = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
  float a1 = fade * (1.0f - fade_out);
  float a2 = fade * fade_in;
  nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), alpha_key(a1, a1 == 1.0f ? 0xA6 : 0xA5));
  record.lod_index = static_cast<uint32_t>(i + 1);
  nglListAddMeshSorted(mesh, transform, &record, instance_holder(params), a2 == 1.0f ? 0 : alpha_key(a2, 0x05));
}

void region_static_instance_job(const static_instance_entry* entries, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* block = render_game().region_data_block(entries[k].r);
    // A region without a block loses just this entry; the loop goes on.
    if (block == nullptr) continue;
    reinterpret_cast<const static_instance*>(block + entries[k].record_offset)->draw(entries[k].fade, entries[k].r);
  }
}
