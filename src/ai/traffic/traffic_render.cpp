/*
 * Draws the traffic in two passes that share one tally, each resetting its own fields. The light
 * vehicle pass walks the pool twice: the first walk culls against the frustum, stores the result
 * in each record's in-view flag and counts instances per model. Nodes are then allocated for those
 * counts, and the second walk fills them before they are linked into the scene. The headlight pass
 * collects quads at night from pool records and full vehicles, whether or not they are in view.
 */
#include "ai/traffic/traffic_render.h"

#include <new>

#include "ai/slim/headlight_batch.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/framework/ai_world_services.h"
#include "core/math/matrix4x4.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/shaders/lod_mesh_instance_node.h"
#include "render/city/render_data/material_anim_frame.h"

namespace {


traffic_render_tally tally{};

// One model's share of a frame. The first walk fills the counts, which size the instance arrays;
// the used fields are the next free slots while the second walk writes.
struct group {
  uint32_t fading_count;
  uint32_t opaque_count;
  qn_lod_mesh_instance_node* fading;
  qn_lod_mesh_instance_node* opaque;
  uint32_t fading_used;
  uint32_t opaque_used;
  const lod_mesh_instancing_record* key;
};

// Both walks apply this same test, so the instances written match the slots counted.
bool drawable(const traffic_vehicle& r) { return r.fade > 0.0f && r.lod_state != 0 && r.lod_state != 6; }

// A record without a model gives null, which works as a key like any other: such records share one
// group.
const lod_mesh_instancing_record* key_of(const traffic_vehicle& r) {
  const vehicle_model* m = static_cast<const vehicle_model*>(r.vehicle_type);
  return m != nullptr ? m->instancing : nullptr;
}

// Linear search, appending when add is set. Null means the key is absent and either add is false
// or all 32 slots are taken. The table is a fixed array, so returned pointers stay valid while
// more groups are added.
group* find_group(group* table, uint32_t& used, const lod_mesh_instancing_record* key, bool add) {
  for (uint32_t i = 0; i < used; ++i)
    if (table[i].key == key) return &table[i];
  if (!add || used >= traffic_render_group_limit) return nullptr;
  table[used] = group{0, 0, nullptr, nullptr, 0, 0, key};
  return &table[used++];
}

// Node and array both come from the render list arena, so nothing here frees them. Null if either
// allocation fails. The array is handed over unwritten; the second walk fills it.
qn_lod_mesh_instance_node* make_node(uint32_t count, uint32_t kind, const lod_mesh_instancing_record* key,
                                     uint32_t environment) {
  void* memory = render_list_alloc(sizeof(qn_lod_mesh_instance_node), 16);
  void* array = render_list_alloc(count * sizeof(lod_mesh_instance), 16);
  if (memory == nullptr || array == nullptr) return nullptr;
  auto* node = new (memory) qn_lod_mesh_instance_node();
  node->instances = static_cast<lod_mesh_instance*>(array);
  node->count = count;
  node->kind = kind;
  node->record = const_cast<lod_mesh_instancing_record*>(key);
  node->environment = environment;
  return node;
}

// The tint holds red in its low byte, then green, then blue: 0x00FF8000 gives 0, 128/255 and 1.
// The fade travels in w, and a record without a model gets a black tint.
void write_instance(lod_mesh_instance& out, const traffic_vehicle& r) {
  matrix4x4_transposed(out.transform, r.transform);
  const vehicle_model* m = static_cast<const vehicle_model*>(r.vehicle_type);
  const uint32_t tint = m != nullptr ? m->tint : 0;
  out.tint_fade = vector4(static_cast<float>(tint & 0xFFu) / 255.0f, static_cast<float>((tint >> 8) & 0xFFu) / 255.0f,
                          static_cast<float>((tint >> 16) & 0xFFu) / 255.0f, r.fade);
}

// Row 2 of the transform is its forward axis, so the quad's matrix is a copy moved three axis
// lengths ahead of the vehicle.
void add_headlight(const matrix4x4& t) {
  matrix4x4 h = t;
  matrix4x4_translate(h, vector4(t.m[2][0] * 3.0f, t.m[2][1] * 3.0f, t.m[2][2] * 3.0f, 0.0f));
  headlight_batch_add(h);
}

}  // namespace

const traffic_render_tally& traffic_render_tally_get() { return tally; }

void traffic_render_frame() {
  if (g_traffic.started == 0) return;
  traffic_render_light_vehicles(traffic_manager_get());
}

void traffic_render_light_vehicles(traffic_manager& m) {
  tally.opaque = tally.fading = tally.nodes = tally.skipped_types = tally.lost = 0;
  // The traffic frame waits for its pool job before it returns, so the
  // records are settled by the time the frame renders.
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr || m.records == nullptr) return;
  group table[traffic_render_group_limit];
  uint32_t used = 0;
  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    traffic_vehicle& r = m.records[i];
    const vector3d p(r.transform.m[3][0], r.transform.m[3][1], r.transform.m[3][2]);
    bool inside = true;
    // The position is inside while its distance to every plane is at least -10. For the plane x >=
    // 0, a vehicle at -9 gives -9 + 10 = 1 and stays; one at -11 gives -1 and is dropped.
    for (const vector4& plane : scene->frustum)
      if (plane.x * p.x + plane.y * p.y + plane.z * p.z - plane.w + traffic_render_frustum_slack < 0.0f) inside = false;
    if (!inside) {
      r.flags &= ~traffic_flag_in_view;
      continue;
    }
    // Set before the drawable test, so the flag speaks of position alone: a fully faded vehicle in
    // the frustum still counts as in view.
    r.flags |= traffic_flag_in_view;
    if (!drawable(r)) continue;
    group* g = find_group(table, used, key_of(r), true);
    // Beyond 32 models in view the rest wait for a frame with room.
    if (g == nullptr) {
      ++tally.skipped_types;
      continue;
    }
    if (r.fade < 1.0f) ++g->fading_count;
    else ++g->opaque_count;
  }

  const uint32_t environment = global_lighting_environment_apply();
  {
    // The scene lock covers the allocation here and the linking at the end. The instances are
    // written between the two without it, while the nodes are not yet in any scene list.
    recursive_lock_guard guard(&ngl_scene_lock);
    for (uint32_t k = 0; k < used; ++k) {
      group& g = table[k];
      if (g.opaque_count != 0) g.opaque = make_node(g.opaque_count, qn_lod_mesh_instance_node::kind_opaque, g.key, environment);
      if (g.fading_count != 0) g.fading = make_node(g.fading_count, qn_lod_mesh_instance_node::kind_fading, g.key, environment);
    }
  }

  for (uint32_t i = 0; i < traffic_pool_size; ++i) {
    if (!m.is_in_use(i)) continue;
    const traffic_vehicle& r = m.records[i];
    if ((r.flags & traffic_flag_in_view) == 0 || !drawable(r)) continue;
    // With add false, a missing key means the first walk found no room for that model; those
    // records are already in skipped_types.
    group* g = find_group(table, used, key_of(r), false);
    if (g == nullptr) continue;
    const bool fading = r.fade < 1.0f;
    qn_lod_mesh_instance_node* node = fading ? g->fading : g->opaque;
    // The arena had no room for this group's node: its records are not
    // drawn this frame.
    if (node == nullptr) {
      ++tally.lost;
      continue;
    }
    uint32_t& slot = fading ? g->fading_used : g->opaque_used;
    // Keeps the write inside the array should more records qualify now than were counted.
    if (slot >= node->count) continue;
    write_instance(node->instances[slot++], r);
    ++(fading ? tally.fading : tally.opaque);
  }

  recursive_lock_guard guard(&ngl_scene_lock);
  for (uint32_t k = 0; k < used; ++k) {
    if (table[k].opaque != nullptr) {
      scene_add_opaque_node(table[k].opaque);
      ++tally.nodes;
    }
    if (table[k].fading != nullptr) {
      // All fading nodes share one sort value, so their distance from the camera does not order
      // them among themselves.
      scene_add_translucent_node_sorted(table[k].fading, traffic_fading_sort_value);
      ++tally.nodes;
    }
  }
}

void render_vehicle_headlights() {
  tally.headlights = 0;
  headlight_batch_init(headlight_batch_default_capacity);
  headlight_batch_begin();
  const float seconds = ai_world().game_seconds();
  const float day = seconds / 86400.0f;
  // Dropping the whole days leaves the time of day from 0 to 1. At 6:01, 21660 / 86400 is about
  // 0.2507, so there are no headlights; 6:00 and 18:00 are exactly 0.25 and 0.75 and keep them, as
  // both comparisons are strict.
  const float fraction = day - static_cast<float>(static_cast<int64_t>(day));
  if (fraction > 0.25f && fraction < 0.75f) return;
  traffic_manager& m = traffic_manager_get();
  if (m.records != nullptr)
    for (uint32_t i = 0; i < traffic_pool_size; ++i)
      if (m.is_in_use(i)) add_headlight(m.records[i].transform);
  for (const live_vehicle& v : g_live_vehicle_list) {
    // The list holds handles, so each is resolved afresh; an entity that is gone or has no world
    // transform is skipped.
    entity_base* e = entity_base_from_handle(v.handle);
    if (e != nullptr && e->world_po != nullptr) add_headlight(*e->world_po);
  }
  if (const headlight_batch* b = headlight_batch_current()) tally.headlights = b->count;
  headlight_batch_submit();
}
