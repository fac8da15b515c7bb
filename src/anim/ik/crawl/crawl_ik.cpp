#include "anim/ik/crawl/crawl_ik.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "anim/ik/crawl/crawl_ik_pass.h"
#include "anim/ik/crawl/crawl_ik_state.h"
#include "anim/ik/crawl/crawl_surface_probes.h"
#include "anim/ik/crawl/surface_field.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/motion_compensator.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float start_radius = 2.5f;       // how far a crawl looks for its first wall or ceiling
constexpr float start_lift = 0.4f;         // the start point's height above it
constexpr float body_total_height = 0.8f;  // the body frame's height plus headroom
constexpr float tracking_radius = 1.5f;    // the geometry gathered around the surface point each frame
constexpr float clearance_cap = 0.5f;      // the most of the floor offset the body frame is seated at
constexpr int push_out_tries = 6;
constexpr uint32_t disable_ik_crawl = mash_name_hash("disable_ik_crawl");

const vector3d world_x(1.0f, 0.0f, 0.0f);
const vector3d world_y(0.0f, 1.0f, 0.0f);
const vector3d world_z(0.0f, 0.0f, 1.0f);

vector3d reject(const vector3d& v, const vector3d& n) { return v3_sub(v, v3_scale(n, vector3d_dot(n, v))); }

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// A heading taken onto the surface of normal up. One along the normal has
// nothing left on the surface (a walk round a corner can hand one back): a
// direction across the normal stands in, so the crawler never gets a
// placement without rotation.
vector3d heading_on(const vector3d& v, const vector3d& up) {
  vector3d on = reject(v, up);
  if (on.length_squared() < 1e-8f) on = vector3d_perpendicular(up);
  return unit(on);
}

void free_query(crawl_ik_state& s) { als_game_source().list_free(&s.query); }

void walk(crawl_surface_frame& frame, float distance, const crawl_collision_query* query) {
  surface_walk(frame, distance, query, false);
}

// The bone matrices the crawl copies in and out: a conglomerate's, none for
// another entity.
mash_vector<matrix4x4>* bones_of(entity_base* e) {
  conglomerate* g = as_conglomerate(e);
  return g != nullptr ? &g->bone_matrices : nullptr;
}

// Whether the rotation moves any world axis by more than about 0.8 degrees.
bool turns_an_axis(const matrix4x4& rotation) {
  for (const vector3d& a : {world_x, world_y, world_z})
    if (vector3d_dot(po_transform_direction(rotation, a), a) < 0.9999f) return true;
  return false;
}

}  // namespace

bool crawl_ik_detect_surface(entity_base* owner) {
  crawl_ik_state& s = crawl_ik;
  s.surface_found = false;
  const matrix4x4& world = *owner->world_po;
  vector3d point, normal;
  entity_base* hit = nullptr;
  bool crawlable = false;
  if (!crawl_find_surface(po_position(world), start_radius, &point, &normal, owner, false, &hit, &crawlable) ||
      !crawlable)
    return false;
  s.start_point = v3_add(point, v3_scale(normal, start_lift));
  s.start_normal = normal;
  vector3d forward = carry_onto_surface(po_axis(world, 1), normal, po_axis(world, 2));
  if (forward.length_squared() < 1e-8f) forward = vector3d_perpendicular(normal);
  s.start_forward = unit(forward);
  s.surface_found = true;
  return true;
}

void crawl_ik_begin(entity_base* owner, als::animation_logic_system* system, uint32_t layer_id) {
  (void)system;
  (void)layer_id;
  if (owner == nullptr) return;
  crawl_ik_lock_guard lock;
  crawl_ik_state& s = crawl_ik;
  const mash_vector<matrix4x4>* bones = bones_of(owner);
  if (bones != nullptr && bones->count > crawl_ik_max_bones) {
    // The pass works on a buffer of a fixed size: such a crawler is refused
    // and crawls as one without a surface.
    s.surface_found = false;
    debug_printf("crawl IK: a crawler of %u bones exceeds the %u the crawl can pose; it is not crawled",
                 bones->count, crawl_ik_max_bones);
  } else if (crawl_ik_detect_surface(owner)) {
    crawl_surface_frame* frame = new (std::nothrow) crawl_surface_frame{
        s.start_point, s.start_normal, s.start_forward, start_lift, body_total_height - start_lift, owner};
    // One crawler at a time: a begin while a crawl holds a frame replaces it.
    delete s.surface;
    s.surface = frame;
    s.previous_pose_valid = false;
  }
  bool simulated = false;
  if (!als_owner().get_physics_enabled(owner, &simulated)) simulated = false;
  s.saved_physics_enabled = simulated;
  als_owner().set_physics_enabled(owner, false);
}

void crawl_ik_end(entity_base* owner) {
  crawl_ik_lock_guard lock;
  crawl_ik_state& s = crawl_ik;
  free_query(s);
  s.request_pending = false;
  s.results_ready = false;
  delete s.surface;
  s.surface = nullptr;
  if (owner != nullptr) als_owner().set_physics_enabled(owner, s.saved_physics_enabled);
}

bool crawl_ik_prepare_frame(entity_base* owner, als::state_machine* layer) {
  crawl_ik_lock_guard lock;
  crawl_ik_state& s = crawl_ik;
  // A crawl whose frame could not be made has no surface either.
  if (!s.surface_found || s.surface == nullptr || owner == nullptr) return false;
  s.disabled = als::int_param(layer, disable_ik_crawl, 0);
  als_owner().set_physics_enabled(owner, false);
  free_query(s);
  s.query = crawl_query_build(s.surface->position, tracking_radius, owner);
  if (s.query == nullptr) als_owner().set_no_local_collision(owner, true);
  s.current_pose.capture(owner);
  if (!crawl_find_surface(s.surface->position, tracking_radius, nullptr, nullptr, owner, true, nullptr, nullptr)) {
    free_query(s);
    return false;
  }
  return true;
}

void crawl_ik_move(entity_base* owner, float dt, const vector3d& old_position, matrix4x4& delta,
                   const matrix4x4& new_world) {
  crawl_ik_lock_guard lock;
  crawl_ik_state& s = crawl_ik;
  if (!s.surface_found || s.surface == nullptr || owner == nullptr) return;
  crawl_surface_frame& f = *s.surface;

  const float d = reject(v3_sub(po_position(new_world), old_position), f.up).length();

  // Seated at the owner's floor offset (at most 0.5); without a standing
  // interface the frame keeps its height.
  float clearance = 0.0f;
  if (als_owner().get_floor_offset(owner, &clearance)) {
    clearance = std::min(clearance, clearance_cap);
    f.position = v3_add(f.position, v3_scale(f.up, clearance - f.body_height));
    f.body_height = clearance;
    f.headroom = body_total_height - clearance;
  }

  // The root motion's turn about the world vertical becomes the same turn
  // about the surface normal.
  po_set_position(delta, vector3d(0.0f, 0.0f, 0.0f));
  delta.m[3][3] = 1.0f;
  const float yaw = signed_angle_about_axis(world_x, po_axis(delta, 0), world_y);
  delta.set_rotation_about_axis(f.up, -yaw);
  if (turns_an_axis(delta)) f.forward = heading_on(po_transform_direction(delta, f.forward), f.up);
  if (reject(f.forward, f.up).length_squared() < 1e-8f) f.forward = heading_on(f.forward, f.up);
  s.surface_frame_matrix.set_from_facing_up(f.forward, f.up, vector3d(0.0f, 0.0f, 0.0f));

  if (d > 0.0001f) {
    walk(f, d, s.query);
    const vector3d heading = f.forward;
    for (int tries = 0; tries < push_out_tries; ++tries) {
      vector3d push;
      float depth = 0.0f;
      if (!crawl_deepest_penetration(s.query, f.position, &push, &depth)) break;
      // A push along the normal has no way over the surface: the try is
      // spent without a move.
      const vector3d across = reject(push, f.up);
      if (across.length() > 0.0001f) {
        f.forward = unit(across);
        walk(f, depth, s.query);
      }
    }
    f.forward = heading_on(heading, f.up);
  }

  matrix4x4 placed;
  placed.set_from_facing_up(f.forward, f.up, f.position);
  const vector3d before = po_position(*owner->world_po);
  owner->set_abs_po(placed);
  // The crawl carries the actor instead of its animation: what it moved him
  // goes on his motion record like any other step, or the rest of the game
  // sees a crawler that never moves.
  if (owner->is_actor())
    static_cast<actor*>(owner)->apply_relative_translation(v3_sub(po_position(*owner->world_po), before), dt);

  s.crawler = owner;
  const mash_vector<matrix4x4>* bones = bones_of(owner);
  const uint32_t count = bones != nullptr ? bones->count : 0;
  if (count > crawl_ik_max_bones) return;  // refused at the beginning; never posed
  if (count > 0) std::memcpy(s.bone_buffer, bones->data, count * sizeof(matrix4x4));
  s.request_pending = true;
}

void crawl_ik_run_pending() {
  // Tested and cleared before the lock: a frame without a crawl costs no
  // lock at all.
  std::atomic_ref<bool> pending(crawl_ik.request_pending);
  if (!pending.load(std::memory_order_acquire)) return;
  pending.store(false, std::memory_order_relaxed);
  spin_lock_acquire(&crawl_ik.crawl_ik_lock);
  crawl_ik_job();  // releases the lock
  std::atomic_ref<bool>(crawl_ik.results_ready).store(true, std::memory_order_release);
}

void crawl_ik_apply_results() {
  crawl_ik_lock_guard lock;
  crawl_ik_state& s = crawl_ik;
  if (s.results_ready) {
    s.results_ready = false;
    mash_vector<matrix4x4>* bones = bones_of(s.crawler);
    if (bones != nullptr && bones->count <= crawl_ik_max_bones && bones->count > 0)
      std::memcpy(bones->data, s.bone_buffer, bones->count * sizeof(matrix4x4));
    surface_distance_cache_trim(false);
  }
  free_query(s);
}
