/*
 * Turns the frame's moved entities into trajectory records and keeps those records consistent
 * while the sweep advances, turns and stops them. The builder reads each entity's stored placement
 * from the previous frame as the start of its move and the current transform as the end; entities
 * that get no record have that placement refreshed instead. A capsule record then works in capsule
 * frames, where start position, velocity, step and end position have to agree, so the helpers that
 * change one also update the others. The rest supports the response: impulses and velocity
 * clipping, binding candidates to records, sorting by priority and returning finished groups.
 */
#include "physics/sweep/trajectory_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/locks/recursive_lock.h"
#include "core/math/geometry/segment_geometry.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/block_free_list.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/sweep/trajectory_math.h"

// The records come from the trajectory pool.
static_assert(sizeof(trajectory_record) <= intraframe_trajectory_bytes);

namespace {

using namespace trajectory_math;
using trajectory_math::transform;

motion_capsule transform(const matrix4x4& m, const motion_capsule& c) {
  return motion_capsule{transform(m, c.a), transform(m, c.b), c.radius};
}
// Copies the three axis rows with their w entries and leaves row 3, the position, as it was.
void copy_rotation(matrix4x4& to, const matrix4x4& from) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) to.m[r][c] = from.m[r][c];
}

// Stands in where an entity has no capsule geometry, so that a stored placement still holds a
// usable shape.
constexpr motion_capsule default_capsule = {vector3d(0, 0, 0), vector3d(0, 1, 0), 1.0f};

bool is_capsule_geometry(const collision_geometry* g) {
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}
// The cast is unchecked; call is_capsule_geometry first.
motion_capsule geometry_capsule(const collision_geometry* g) {
  const auto* c = static_cast<const collision_capsule*>(g);
  return motion_capsule{c->end_a, c->end_b, c->radius};
}
void set_geometry_capsule(entity_base* e, const motion_capsule& capsule) {
  collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (!is_capsule_geometry(g)) return;
  const float shape[7] = {capsule.a.x, capsule.a.y, capsule.a.z, capsule.b.x, capsule.b.y, capsule.b.z, capsule.radius};
  static_cast<collision_capsule*>(g)->set_shape(shape);
}

// The entity's world transform (followed by its clone's for a member).
matrix4x4 world_transform(entity_base* e, entity_base* parent) {
  matrix4x4 m;
  if (parent != nullptr) {
    conglomerate_clone_member_transform(m, e, parent);
  } else if (e->world_po != nullptr) {
    m = *e->world_po;
  } else {
    m.set_identity();
  }
  clear_w_column(m);
  return m;
}

bool has_physical(entity_base* e) { return e != nullptr && interface_table_has_physical(e); }

// Answers false when the lookup hook or the running test is not installed, or when the entity has
// no physical interface.
bool entity_prop_physics_running(entity_base* e) {
  const phys_interface_services& s = phys_interface_hooks();
  physical_interface* pi = s.find != nullptr ? s.find(e) : nullptr;
  return pi != nullptr && s.is_prop_physics_running != nullptr && s.is_prop_physics_running(pi);
}

// ---- pools ----

block_free_list<intraframe_collision_normal_t, 1024> normals;

}  // namespace

// ---- previous-frame records ----

actor_collision_placement* trajectory_previous_record(entity_base* e, entity_base* parent) {
  // Returns the stored placement itself, not a copy, so a later store shows through the pointer. A
  // member's placement lives in its dynamic clone and an actor's in the actor; anything else has
  // none and gives null.
  if (e == nullptr) return nullptr;
  if (parent != nullptr) {
    if (!parent->is_dynamic_conglomerate_clone()) return nullptr;
    return static_cast<dynamic_conglomerate_clone*>(parent)->member_placement(e);
  }
  return e->is_actor() ? static_cast<actor*>(e)->collision_placement : nullptr;
}

void trajectory_store_previous_record(entity_base* e, entity_base* parent, const matrix4x4& m,
                                      const motion_capsule& capsule) {
  if (e == nullptr) return;
  if (parent != nullptr) {
    // With a parent the placement goes to the clone or nowhere; it does not fall back to the
    // entity's own, which would mix up a shared member with a placed actor.
    if (parent->is_dynamic_conglomerate_clone())
      static_cast<dynamic_conglomerate_clone*>(parent)->place_member(e, m, capsule.a, capsule.b, capsule.radius);
    return;
  }
  if (!e->is_actor()) return;
  auto* a = static_cast<actor*>(e);
  // The placement is made at the first store. If the allocation fails nothing is kept, and
  // trajectory_begin then starts the entity from its current transform, which means no movement.
  if (a->collision_placement == nullptr) {
    void* block = heap_alloc_aligned(sizeof(actor_collision_placement), 16);
    if (block == nullptr) return;
    a->collision_placement = ::new (block) actor_collision_placement{};
    a->collision_placement->stamp = -1;
  }
  a->collision_placement->po = m;
  a->collision_placement->end_a = capsule.a;
  a->collision_placement->end_b = capsule.b;
  a->collision_placement->radius = capsule.radius;
}

namespace {

// The record refreshed to where the entity is now, with its capsule (the
// default one for other geometry).
void refresh_previous_record(entity_base* e, entity_base* parent) {
  // Making the stored placement equal to the current one keeps this frame's movement out of the
  // next frame's sweep.
  collision_geometry* g = e->get_colgeom();
  trajectory_store_previous_record(e, parent, world_transform(e, parent),
                                   is_capsule_geometry(g) ? geometry_capsule(g) : default_capsule);
}

// clone is set only for a member of a dynamic clone; is_capsule decides which entries are built
// first.
struct frame_entry {
  entity_base* entity;
  entity_base* clone;
  uint8_t is_capsule;
};

// Two ways to qualify: out of limbo with a primary region, or an actor with an AI core that does
// not lack a region. Both still need the collision flag, and bit 0x100 of flags2 rules the entity
// out.
bool kept_for_trajectories(entity_base* e) {
  const bool placed = (e->flags & entity_base::flag_in_limbo) == 0 && e->get_primary_region() != nullptr;
  const bool ai_placed =
      e->is_actor() && static_cast<actor*>(e)->get_ai_core() != nullptr && !e->lacks_region();
  return (placed || ai_placed) && (e->flags2 & 0x100) == 0 && (e->flags & entity_base::flag_collisions) != 0;
}

}  // namespace

trajectory_record* moved_entities_build_trajectories(float step, const moved_entities::trajectory_filter_t& filter) {
  // The count is held to the capacity of the list, so the loops below stay inside the array.
  const uint32_t n = std::min(moved_entity_list_count(), moved_entity_list_capacity);
  if (n == 0) return nullptr;
  collision_arena_state mark;
  // The lists and spheres below are scratch, given back together by the restore at the end. The
  // records come from their own pool and outlive it.
  collision_arena_mark(&mark);

  // Kept entities, then their records (members follow their owner).
  auto* kept = static_cast<entity_base**>(collision_arena_alloc(n * sizeof(entity_base*)));
  uint32_t kept_count = 0;
  if (kept != nullptr)
    for (uint32_t i = 0; i < n; ++i) {
      keld_base* k = entity_from_handle(moved_entity_list[i]);
      if (k == nullptr || !k->is_entity_base()) continue;
      auto* e = static_cast<entity_base*>(k);
      if (kept_for_trajectories(e)) kept[kept_count++] = e;
    }

  // An upper bound for the fill loop, which writes without a check: a conglomerate with 6 members
  // reserves 7 entries. Whatever that loop adds has to be counted here too.
  uint32_t entry_capacity = 0;
  for (uint32_t i = 0; i < kept_count; ++i) {
    entry_capacity += 1;
    if (kept[i]->is_conglomerate()) entry_capacity += static_cast<conglomerate*>(kept[i])->members.count;
    if (kept[i]->is_dynamic_conglomerate_clone()) {
      auto* c = static_cast<dynamic_conglomerate_clone*>(kept[i]);
      if (c->collidables != nullptr) entry_capacity += static_cast<uint32_t>(c->collidables->size());
    }
  }
  auto* entries = entry_capacity != 0
                      ? static_cast<frame_entry*>(collision_arena_alloc(entry_capacity * sizeof(frame_entry)))
                      : nullptr;
  uint32_t count = 0;
  if (kept == nullptr || (entries == nullptr && entry_capacity != 0)) {
    // Without scratch nobody gets a trajectory: every moved entity starts
    // the next frame from where it is.
    for (uint32_t i = 0; i < n; ++i) {
      keld_base* k = entity_from_handle(moved_entity_list[i]);
      if (k != nullptr && k->is_entity_base()) refresh_previous_record(static_cast<entity_base*>(k), nullptr);
    }
    // With nothing kept, the loops below do no work and the call returns null after restoring the
    // arena.
    kept_count = 0;
  }
  for (uint32_t i = 0; i < kept_count; ++i) {
    entity_base* e = kept[i];
    collision_geometry* g = e->is_actor() ? e->get_colgeom() : nullptr;
    const bool has_geometry = g != nullptr;
    // The filter is asked about the moved entity only. Members of a clone or conglomerate are
    // added below without it, even when their owner was turned down.
    if ((has_geometry || has_physical(e)) && filter.accept(e))
      entries[count++] = frame_entry{e, nullptr, static_cast<uint8_t>(has_geometry && is_capsule_geometry(g))};
    if (e->is_dynamic_conglomerate_clone()) {
      auto* c = static_cast<dynamic_conglomerate_clone*>(e);
      if (c->source() != nullptr && c->collidables != nullptr)
        for (entity_base* m : *c->collidables) entries[count++] = frame_entry{m, e, 0};
    } else if (e->is_conglomerate()) {
      auto* c = static_cast<conglomerate*>(e);
      for (uint32_t k = 0; k < c->members.count; ++k)
        if (c->members.data[k] != nullptr) entries[count++] = frame_entry{c->members.data[k], nullptr, 0};
    }
  }
  // The capsule records to the end, so walking back meets them first.
  uint32_t cursor = count;
  for (uint32_t i = count; i-- > 0;)
    if (entries[i].is_capsule) {
      --cursor;
      std::swap(entries[i], entries[cursor]);
    }

  struct sphere {
    vector3d centre;
    float radius;
  };
  // If this allocation fails no sphere is recorded, so only capsule entries and entities with a
  // physical interface get records.
  auto* spheres =
      static_cast<sphere*>(collision_arena_alloc(trajectory_capsule_sphere_capacity * sizeof(sphere) + 16));
  uint32_t sphere_count = 0;

  trajectory_record* last = nullptr;
  for (uint32_t i = count; i-- > 0;) {
    const frame_entry& fe = entries[i];
    entity_base* e = fe.entity;
    // Other entities matter only near a sweeping capsule. This relies on the capsule entries
    // having been handled first, so that their spheres are already there.
    if (!fe.is_capsule && !has_physical(e)) {
      // A member is judged by the position of its clone, not by its own.
      matrix4x4 at = world_transform(fe.clone != nullptr ? fe.clone : e, nullptr);
      const vector3d p = position(at);
      bool near = false;
      for (uint32_t s = 0; s < sphere_count && !near; ++s) {
        const float reach = spheres[s].radius + trajectory_capsule_reach;
        near = sub(p, spheres[s].centre).length_squared() < reach * reach;
      }
      if (!near) {
        refresh_previous_record(e, fe.clone);
        continue;
      }
    }
    void* block = intraframe_trajectory_alloc();
    if (block == nullptr) {
      refresh_previous_record(e, fe.clone);
      continue;
    }
    auto* t = static_cast<trajectory_record*>(block);
    // The pool block is raw memory; zeroing it gives null links and cleared flags before
    // trajectory_begin fills in the rest.
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->start_transform.set_identity();
    t->end_transform.set_identity();
    t->result_transform.set_identity();
    if (!trajectory_begin(t, e, step, fe.clone)) {
      intraframe_trajectory_free(t);
      refresh_previous_record(e, fe.clone);
      continue;
    }
    // Putting each record in front while walking backwards restores the entry order, with the
    // capsule records at the tail.
    t->next = last;
    last = t;
    if (t->capsule_driven) {
      clear_w_column(t->start_transform);
      clear_w_column(t->end_transform);
      const motion_capsule a = transform(t->start_transform, t->start_capsule);
      const motion_capsule b = transform(t->end_transform, t->end_capsule);
      // Past the capacity a capsule still gets its record but adds no sphere to the nearness test.
      if (spheres != nullptr && sphere_count < trajectory_capsule_sphere_capacity) {
        const float c1[7] = {a.a.x, a.a.y, a.a.z, a.b.x, a.b.y, a.b.z, a.radius};
        const float c2[7] = {b.a.x, b.a.y, b.a.z, b.b.x, b.b.y, b.b.z, b.radius};
        float s[4];
        capsule_pair_bounding_sphere(c1, c2, s);
        spheres[sphere_count++] = sphere{vector3d(s[0], s[1], s[2]), s[3]};
      }
    }
  }
  collision_arena_restore(mark);
  return last;
}

// ---- one trajectory ----

void capsule_to_local_frame(const motion_capsule& capsule, motion_capsule& local, matrix4x4& out) {
  const vector3d axis = sub(capsule.b, capsule.a);
  const float length = axis.length();
  out.set_identity();
  if (length > 0.0f) {
    const vector3d d = scale(axis, 1.0f / length);
    // Near straight down 1 + d.y goes to 0, and the factor k of the general form would blow up.
    if (d.y <= -0.99999f) {
      // Straight down: a half turn about x.
      out.m[1][1] = -1.0f;
      out.m[2][2] = -1.0f;
    } else {
      // Rodrigues' form of the turn carrying +y onto d, v = y x d, c = d.y;
      // its columns are the images of the axes, our rows.
      const float vx = d.z, vz = -d.x, k = 1.0f / (1.0f + d.y);
      const float col[3][3] = {{1.0f - vz * vz * k, -vz, vx * vz * k},
                               {vz, 1.0f - (vx * vx + vz * vz) * k, -vx},
                               {vx * vz * k, vx, 1.0f - vx * vx * k}};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = col[c][r];
    }
  }
  set_position(out, capsule.a);
  local = motion_capsule{vector3d(0, 0, 0), vector3d(0, length, 0), capsule.radius};
}

bool trajectory_begin(trajectory_record* t, entity_base* e, float step, entity_base* parent) {
  // Written as a negation so that a NaN step is refused as well; the step is divided by further
  // down.
  if (!(step > 0.0f) || e == nullptr) return false;
  t->next = nullptr;
  t->capsule = nullptr;
  t->corrected = 0;
  t->normals = nullptr;
  t->contacts = nullptr;
  t->entity = e;
  t->parent = parent;
  t->member_owner = parent != nullptr ? parent->handle : 0;
  t->step = step;
  t->physics_velocity = vector3d(0, 0, 0);
  if (has_physical(e) && (phys_interface_hooks().physical_flags(e) & 0x1))
    t->physics_velocity = phys_interface_hooks().physical_velocity(e);

  t->result_transform = world_transform(e, parent);
  t->end_transform = t->result_transform;
  // The default when no placement is stored: start equals end, so the velocity comes out as zero.
  t->start_transform = t->end_transform;
  if (const actor_collision_placement* prev = trajectory_previous_record(e, parent)) {
    t->start_transform = prev->po;
    clear_w_column(t->start_transform);
  }

  collision_geometry* g = e->get_colgeom();
  const float inv = 1.0f / step;
  if ((e->flags & entity_base::flag_collisions) && is_capsule_geometry(g)) {
    vector3d v = scale(sub(position(t->end_transform), position(t->start_transform)), inv);
    if (v.length_squared() > trajectory_speed_cap * trajectory_speed_cap) {
      vector3d_set_length(v, trajectory_speed_cap);
      // Set before the next call, which reads it to place the end. The end then lies where the
      // capped speed gets to within step, and the result takes the same position.
      t->velocity = v;
      trajectory_transform_at(t, step, t->end_transform);
      set_position(t->result_transform, position(t->end_transform));
    }
    t->capsule_driven = 1;
    t->active = 1;
    // Has to follow the cap, since it replaces both entity transforms with capsule frames.
    trajectory_set_capsule_frames(t);
  } else if (is_capsule_geometry(g)) {
    t->own_capsule = t->previous_capsule = geometry_capsule(g);
    // These two capsules come out in world space, unlike the canonical ones of a capsule-driven
    // record. trajectory_world_capsules refuses such a record and so does not transform them
    // again.
    t->end_capsule = transform(t->end_transform, t->own_capsule);
    t->start_capsule = transform(t->start_transform, t->own_capsule);
    t->capsule_driven = 0;
    t->active = 0;
  } else {
    t->own_capsule = t->previous_capsule = t->start_capsule = t->end_capsule = motion_capsule{};
    t->capsule_driven = 0;
    t->active = 0;
  }
  // Computed again because the capsule frames moved both positions to the capsules' first end
  // points, which shift differently when the entity turned or its capsule changed.
  t->velocity = scale(sub(position(t->end_transform), position(t->start_transform)), inv);
  t->priority = trajectory_class_fixed;
  return true;
}

// Expects entity transforms in the record and leaves capsule frames there, so a second call would
// apply the frames twice. The start uses the capsule stored with the previous placement and the
// end the current one, which puts a change of shape into the sweep.
void trajectory_set_capsule_frames(trajectory_record* t) {
  collision_geometry* g = t->entity->get_colgeom();
  t->own_capsule = is_capsule_geometry(g) ? geometry_capsule(g) : default_capsule;
  t->previous_capsule = t->own_capsule;
  if (const actor_collision_placement* prev = trajectory_previous_record(t->entity, t->parent))
    t->previous_capsule = motion_capsule{prev->end_a, prev->end_b, prev->radius};
  matrix4x4 frame, product;
  capsule_to_local_frame(t->previous_capsule, t->start_capsule, frame);
  // Row vectors apply the left factor first: canonical capsule to entity space, then entity space
  // to world.
  matrix4x4_multiply(product, frame, t->start_transform);
  t->start_transform = product;
  capsule_to_local_frame(t->own_capsule, t->end_capsule, frame);
  matrix4x4_multiply(product, frame, t->end_transform);
  t->end_transform = product;
}

// Only the position moves with time; the orientation is the start's. From (1, 0, 0) at velocity
// (10, 0, 0), time 0.02 gives (1.2, 0, 0).
matrix4x4& trajectory_transform_at(const trajectory_record* t, float time, matrix4x4& out) {
  out = t->start_transform;
  set_position(out, add(position(t->start_transform), scale(t->velocity, time)));
  return out;
}

// Gives the pose of the entity itself, where trajectory_transform_at gives that of the capsule
// frame for a capsule record.
void trajectory_candidate_transform_at(const trajectory_record* t, float time, matrix4x4& out) {
  trajectory_transform_at(t, time, out);
  if (t->capsule_driven && t->capsule != nullptr) {
    // Once the turn is settled the entity's orientation is the result's and
    // the kept capsule's first point lies at the frame's origin.
    const matrix4x4& r = t->result_transform;
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 4; ++c) out.m[row][c] = r.m[row][c];
    // Moves back from the capsule's first point to the entity's origin. With no rotation, a = (0,
    // 1, 0) and the frame at (3, 5, 0), the entity is at (3, 4, 0).
    const vector3d a = t->capsule->a;
    out.m[3][0] -= a.x * r.m[0][0] + a.y * r.m[1][0] + a.z * r.m[2][0];
    out.m[3][1] -= a.x * r.m[0][1] + a.y * r.m[1][1] + a.z * r.m[2][1];
    out.m[3][2] -= a.x * r.m[0][2] + a.y * r.m[1][2] + a.z * r.m[2][2];
  } else if (t->capsule_driven) {
    matrix4x4 frame, inverse, entity_at;
    motion_capsule local;
    capsule_to_local_frame(t->capsule != nullptr ? *t->capsule : t->own_capsule, local, frame);
    // While the turn is open, the frame of the entity's own capsule is taken out by its inverse.
    matrix4x4_orthonormal_inverse(inverse, frame);
    matrix4x4_multiply(entity_at, inverse, out);
    out = entity_at;
  }
}

// Moves the end along with the velocity, so that end = start + velocity * step still holds.
void trajectory_set_velocity(trajectory_record* t, const vector3d& v) {
  t->velocity = v;
  set_position(t->end_transform, add(position(t->start_transform), scale(v, t->step)));
}

// Returns false for a record that does not drive a capsule and leaves the output unset, so the
// result has to be checked.
bool trajectory_world_start_capsule(trajectory_record* t, motion_capsule& start) {
  if (!t->capsule_driven) return false;
  clear_w_column(t->start_transform);
  clear_w_column(t->end_transform);
  start = transform(t->start_transform, t->start_capsule);
  return true;
}

bool trajectory_world_capsules(trajectory_record* t, motion_capsule& start, motion_capsule& end) {
  if (!trajectory_world_start_capsule(t, start)) return false;
  end = transform(t->end_transform, t->end_capsule);
  return true;
}

// Without a capsule the sphere spans the path of the geometry's centre: from (0, 0, 0) to (4, 0,
// 0) with radius 1 it is centred at (2, 0, 0) with radius 3.0001. An entity that is not an actor
// adds no radius of its own.
void trajectory_bounding_sphere(trajectory_record* t, float sphere[4]) {
  motion_capsule a, b;
  if (trajectory_world_capsules(t, a, b)) {
    const float c1[7] = {a.a.x, a.a.y, a.a.z, a.b.x, a.b.y, a.b.z, a.radius};
    const float c2[7] = {b.a.x, b.a.y, b.a.z, b.b.x, b.b.y, b.b.z, b.radius};
    capsule_pair_bounding_sphere(c1, c2, sphere);
    return;
  }
  clear_w_column(t->start_transform);
  clear_w_column(t->end_transform);
  collision_geometry* g = t->entity != nullptr ? t->entity->get_colgeom() : nullptr;
  const vector3d local = g != nullptr ? g->get_centre() : vector3d(0, 0, 0);
  const vector3d p = transform(t->start_transform, local), q = transform(t->end_transform, local);
  const vector3d mid = scale(add(p, q), 0.5f);
  float radius = 0.0f;
  if (t->entity != nullptr && t->entity->is_actor()) radius = static_cast<actor*>(t->entity)->get_collision_radius();
  sphere[0] = mid.x;
  sphere[1] = mid.y;
  sphere[2] = mid.z;
  sphere[3] = sub(p, mid).length() + radius + 0.0001f;
}

bool trajectory_tip_path_blocked(const vector3d& from, const vector3d& to, local_collision_primitive* candidates) {
  vector3d d = sub(to, from);
  // Moves shorter than 0.0001 count as free and are not tested.
  if (d.length_squared() < 1e-8f) return false;
  if (d.length() > 0.0001f) d.normalize();
  local_collision_segment segment{};
  // Both ends reach 0.01 further, so a path from x = 0 to x = 1 is tested from -0.01 to 1.01 and a
  // surface right at an end is still met.
  segment.start = sub(from, scale(d, 0.01f));
  segment.end = add(to, scale(d, 0.01f));
  return local_collision_test_segment(candidates, segment, false);
}

// Decides whether the capsule may turn, from the path of its second end point alone. Either way
// start and end share one orientation and one capsule afterwards, so the rest of the sweep is pure
// translation, and t->capsule marks the turn as settled for trajectory_candidate_transform_at.
void trajectory_resolve_rotation(trajectory_record* t, const trajectory_capsule_pair& pair) {
  if (!t->capsule_driven) return;
  if (trajectory_tip_path_blocked(pair.start.b, pair.end.b, pair.candidates)) {
    // Refused: the old orientation at the new position. The entity's own
    // transform turns back with it (the capsule frame's turn taken out).
    copy_rotation(t->end_transform, t->start_transform);
    set_geometry_capsule(t->entity, t->previous_capsule);
    t->capsule = &t->previous_capsule;
    t->end_capsule = t->start_capsule;
    t->corrected = 1;
    matrix4x4 frame, frame_inverse, entity_start;
    motion_capsule local;
    capsule_to_local_frame(t->previous_capsule, local, frame);
    matrix4x4_orthonormal_inverse(frame_inverse, frame);
    matrix4x4_multiply(entity_start, frame_inverse, t->start_transform);
    copy_rotation(t->result_transform, entity_start);
    // Divides by the step, so this has to run before trajectory_list_finish_step or
    // trajectory_list_stop sets it to 0.
    t->velocity = scale(sub(position(t->end_transform), position(t->start_transform)), 1.0f / t->step);
  } else {
    // Accepted: the start takes over the new orientation, and below it the new capsule.
    copy_rotation(t->start_transform, t->end_transform);
    set_geometry_capsule(t->entity, t->own_capsule);
    t->capsule = &t->own_capsule;
    t->start_capsule = t->end_capsule;
  }
}

// ---- chains ----

void trajectory_list_set_substep(trajectory_record* first, float advance, float next_step) {
  for (trajectory_record* t = first; t != nullptr; t = t->next) {
    const vector3d p = add(position(t->start_transform), scale(t->velocity, advance));
    set_position(t->start_transform, p);
    t->step = next_step;
    set_position(t->end_transform, add(p, scale(t->velocity, next_step)));
  }
}

// Carries the records to the end of their time and keeps their velocity, whereas
// trajectory_list_stop drops the rest of the move.
void trajectory_list_finish_step(trajectory_record* first) {
  for (trajectory_record* t = first; t != nullptr; t = t->next) {
    set_position(t->start_transform, add(position(t->start_transform), scale(t->velocity, t->step)));
    t->step = 0.0f;
    t->end_transform = t->start_transform;
  }
}

void trajectory_list_stop(trajectory_record* first) {
  for (trajectory_record* t = first; t != nullptr; t = t->next) {
    // Records with practically no time left have made their move and keep their end and velocity.
    if (!(t->step > 0.0001f)) continue;
    t->end_transform = t->start_transform;
    t->step = 0.0f;
    t->velocity = vector3d(0, 0, 0);
  }
}

// ---- response helpers ----

void trajectory_contact_impulse(const vector3d& v1, const vector3d& v2, float m1, float m2, const vector3d& n, float e,
                                vector3d& out1, vector3d& out2) {
  const float i1 = m1 == trajectory_immovable_mass ? 0.0f : 1.0f / m1;
  const float i2 = m2 == trajectory_immovable_mass ? 0.0f : 1.0f / m2;
  if (i1 + i2 == 0.0f) {
    // Neither can move: nothing changes.
    out1 = v1;
    out2 = v2;
    return;
  }
  const vector3d rel = sub(v1, v2);
  // Dividing by dot(n, n) lets n have any length but zero. For v1 = (2, 0, 0), v2 = 0, unit
  // masses, e = 0 and n = (1, 0, 0), j is -1.005, so the speeds become 0.995 and 1.005 and the
  // added 0.01 leaves the bodies separating.
  const float j = -(1.0f + e) * (dot(rel, n) + 0.01f) / dot(n, n) / (i1 + i2);
  out1 = add(v1, scale(n, j / m1));
  out2 = sub(v2, scale(n, j / m2));
  // The lighter body, or the second on a tie, gets a hundredth of the heavier one's velocity when
  // it would hardly pull ahead. In the example above 0.995 * 0.01 is below 0.01, so out2 rises to
  // 1.01495.
  if (m1 >= m2) {
    const float along = dot(out1, n);
    if (along * along > 0.0001f && dot(out1, sub(out2, out1)) < 0.01f) out2 = add(out2, scale(out1, 0.01f));
  }
  if (m2 > m1) {
    const float along = dot(out2, n);
    if (along * along > 0.0001f && dot(out2, sub(out1, out2)) < 0.01f) out1 = add(out1, scale(out2, 0.01f));
  }
}

void clip_velocity_against_normal(vector3d& v, const vector3d& n, const vector3d& r) {
  auto clip = [](float vn, float rn) {
    // Takes out only the motion into the surface that r does not have itself: -3 against -1 gives
    // -2, leaving v at -1 along a unit normal. With r at -5 the result would be positive, so
    // nothing is clipped.
    const float k = std::min(vn, 0.0f) - std::min(rn, 0.0f);
    return k <= 0.0f ? k : 0.0f;
  };
  if (n.y >= 0.0f) {
    const float k = clip(dot(v, n), dot(r, n));
    v = sub(v, scale(n, k));
    return;
  }
  // For a normal that points down, the horizontal and vertical parts are clipped apart. With n =
  // (0.6, -0.8, 0), v = (-1, 0, 0) and r = 0, v.x becomes -0.64 and v.y stays 0; clipping along
  // the whole normal would push v down to -0.48.
  const float kh = clip(v.x * n.x + v.z * n.z, r.x * n.x + r.z * n.z);
  v.x -= kh * n.x;
  v.z -= kh * n.z;
  const float kv = clip(v.y * n.y, r.y * n.y);
  v.y -= kv * n.y;
}

// Matches on entity and clone together, since members of different clones can share an entity. A
// candidate without a match keeps the trajectory it had.
void local_collision_bind_trajectories(local_collision_primitive* head, trajectory_record* first) {
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    if (p->kind != local_collision_primitive::kind_entity) continue;
    for (trajectory_record* t = first; t != nullptr; t = t->next)
      if (t->entity == p->object && t->parent == p->clone) {
        p->trajectory = t;
        break;
      }
  }
}

// Gives the same binding as the walk above but sorts the chain once for many candidate lists. It
// stores record pointers, so it has to be rebuilt when the chain's records change.
void trajectory_bind_index::build(trajectory_record* first) {
  entries.clear();
  for (trajectory_record* t = first; t != nullptr; t = t->next) entries.push_back({t->entity, t->parent, t});
  // Stable: of two records for one pair the chain's first is kept first.
  std::stable_sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
    return a.entity != b.entity ? a.entity < b.entity : a.clone < b.clone;
  });
}

void trajectory_bind_index::bind(local_collision_primitive* head) const {
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    if (p->kind != local_collision_primitive::kind_entity) continue;
    const entry key{p->object, p->clone, nullptr};
    // Needs the same ordering as the sort in build. It lands on the first of equal keys, which is
    // the chain's first record.
    auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const entry& a, const entry& b) {
      return a.entity != b.entity ? a.entity < b.entity : a.clone < b.clone;
    });
    if (it != entries.end() && it->entity == p->object && it->clone == p->clone) p->trajectory = it->record;
  }
}

// ---- pools and orders ----

trajectory_group* trajectory_cluster_alloc() { return trajectory_group_take(); }

intraframe_collision_normal_t* intraframe_collision_normal_alloc() { return normals.take(); }

void intraframe_collision_normals_free(intraframe_collision_normal_t* list) { normals.give_back(list); }

uint32_t intraframe_collision_normals_in_use() { return normals.in_use(); }

void trajectory_clusters_release_finished(trajectory_group** clusters, trajectory_record** finished) {
  for (trajectory_group** link = clusters; *link != nullptr;) {
    trajectory_group* c = *link;
    bool capsule = false;
    for (trajectory_record* t = c->first; t != nullptr && !capsule; t = t->next) capsule = t->capsule_driven != 0;
    // A group goes on only with time left and at least one capsule-driven record, as nothing else
    // in it moves a capsule.
    if (c->remaining > 0.0f && capsule) {
      link = &c->next;
      continue;
    }
    if (c->first != nullptr) {
      trajectory_record* last = c->first;
      while (last->next != nullptr) last = last->next;
      // Hooks the group's whole list in front of the finished ones, so the records live on after
      // their group is gone.
      last->next = *finished;
      *finished = c->first;
    }
    *link = c->next;
    // trajectory_groups_return takes a whole linked list; without this cut it would also return
    // the groups still waiting behind this one.
    c->next = nullptr;
    c->first = nullptr;
    trajectory_groups_return(c);
  }
}

bool trajectory_class_less(const trajectory_record& a, const trajectory_record& b) { return a.priority < b.priority; }

// spare holds the address of the candidate's primitive, or 0. Contacts without a record sort
// first, and two of them count as equal, which keeps the ordering valid for a sort.
bool contact_candidate_class_less(const closest_points_pair_t& x, const closest_points_pair_t& y) {
  auto trajectory_of = [](const closest_points_pair_t& c) -> const trajectory_record* {
    const auto* p = reinterpret_cast<const local_collision_primitive*>(static_cast<uintptr_t>(c.spare));
    return p != nullptr ? static_cast<const trajectory_record*>(p->trajectory) : nullptr;
  };
  const trajectory_record* a = trajectory_of(x);
  const trajectory_record* b = trajectory_of(y);
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return trajectory_class_less(*a, *b);
}

// Needs the collision flag or a physical interface. Actors under active motion and entities driven
// by biped or prop physics are turned down; their physical flags are read only when the interface
// exists.
bool collision_trajectory_filter_t::accept(entity_base* e) const {
  const bool physical = has_physical(e);
  if (!physical && (e->flags & entity_base::flag_collisions) == 0) return false;
  if (interface_table_has(e, 4) && !interface_table_has_manip_obj(e)) return false;
  if (e->is_actor() && static_cast<actor*>(e)->is_motion_active()) return false;
  if (physical) {
    if (phys_interface_hooks().physical_flags(e) & physical_interface_biped_physics) return false;
    if (entity_prop_physics_running(e)) return false;
  }
  return true;
}
