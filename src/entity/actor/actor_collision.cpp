// The actor's collision services: geometry flags and dirty marks, the
// placement in the dynamic collision world, the capsule updater, the line
// check, the collision-ignorance list and the pair test.
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/geometry/segment_geometry.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t colgeom_flag_character = 0x80000;
constexpr uint16_t empty_bone = 0xFFFE;

// The handle still names a live entity: its slot holds that same handle
// and an object.
bool handle_is_live(uint32_t h) { return h != 0 && entity_from_handle(h) != nullptr; }

bool is_physics_non_vehicle(const entity_base* e) {
  return (e->flags2 & actor::flags2_physics) && !e->is_vehicle();
}

// The po with its w column set to (0, 0, 0, 1), as the collision reads it.
matrix4x4 affine_po(const matrix4x4& po) {
  matrix4x4 m = po;
  m.m[0][3] = 0.0f;
  m.m[1][3] = 0.0f;
  m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

// Squared distance from p to the segment a–b.
float squared_distance_to_segment(const vector3d& p, const vector3d& a, const vector3d& b) {
  vector3d ab = v3_sub(b, a);
  vector3d ap = v3_sub(p, a);
  float len2 = ab.length_squared();
  // A zero-length segment gives t = 0 without dividing, so the distance is to a. With a (0,0,0), b
  // (0,2,0) and p (3,5,0), t = 10 / 4 = 2.5 is clamped to 1, closest is b and the result is 9 + 9
  // = 18.
  float t = len2 > 0.0f ? vector3d_dot(ap, ab) / len2 : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  vector3d closest = v3_add(a, v3_scale(ab, t));
  return v3_sub(p, closest).length_squared();
}

entity_base* owner_of_member(entity_base* e) { return e->is_member() ? e->get_conglom_owner() : nullptr; }

// A sync partner's owner is the other entity, or its owning conglomerate
// when the other is a member.
bool owner_is(keld_base* owner, entity_base* other, entity_base* other_owner) {
  return owner && (owner == other || (other_owner && owner == other_owner));
}

// Compacts in place and keeps the order: kept never passes i, so no entry is overwritten before it
// is read. The capacity stays, and the caller already holds the world object lock.
void prune_ignore_list(actor_ignore_list& list) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.count; ++i)
    if (handle_is_live(list.items[i])) list.items[kept++] = list.items[i];
  list.count = kept;
}

}  // namespace

// ---- geometry ----

void actor::set_colgeom_flags(uint32_t mask, bool on) {
  if (!colgeom) return;
  uint32_t kind = actor_physics().kind(colgeom);
  // Other kinds, a capsule among them, are left unchanged without any report. With word 0x80001
  // and mask 0x1, off leaves 0x80000 and on leaves the word as it is.
  if (kind != colgeom_mesh && kind != colgeom_convex_hull) return;
  uint32_t word = actor_physics().flag_word(colgeom);
  actor_physics().set_flag_word(colgeom, on ? (word | mask) : (word & ~mask));
}

void actor::mark_colgeom_dirty(const matrix4x4* po) {
  if (!colgeom) return;
  if (po)
    actor_physics().set_transform(colgeom, *po);
  else if (world_po)
    actor_physics().set_transform(colgeom, *world_po);
}

void actor::clear_colgeom_dirty() {
  if (colgeom) actor_physics().clear_dirty(colgeom);
}

bool actor::has_character_collisions() const {
  return (flags & flag_character_collisions) && colgeom &&
         (actor_physics().flag_word(colgeom) & colgeom_flag_character);
}

float actor::get_collision_radius() { return colgeom ? actor_physics().radius(colgeom) : 0.0f; }

void actor::get_collision_centre(vector3d& out) {
  // Both are needed to place the local centre; if either is missing, the base class position
  // stands in for it.
  if (!colgeom || !world_po) {
    entity_base::get_abs_position(out);
    return;
  }
  vector3d local(0, 0, 0);
  actor_physics().local_centre(colgeom, local);
  out = po_transform_point(affine_po(*world_po), local);
}

// ---- dynamic collision ----

void actor::enable_collisions(uint32_t on_word, uint32_t propagate) {
  const bool on = on_word != 0;
  // A call that does not change the state ends here, so repeating an enable neither refreshes the
  // placement nor propagates again.
  if (((flags & flag_collisions) != 0) == on) return;
  flags = on ? (flags | flag_collisions) : (flags & ~flag_collisions);
  actor_collision_placement* placement = collision_placement;
  // For a member the stamp that counts is in its owning conglomerate's placement; an owner that is
  // missing or no actor leaves none to stamp.
  if (is_member()) {
    entity_base* owner = get_conglom_owner();
    placement = owner && owner->is_actor() ? static_cast<actor*>(owner)->collision_placement : nullptr;
  }
  if (placement) {
    // The stamp holds the frame of the last disable. Off and on again within frame 100 compares
    // 100 > 100 and keeps the old placement, so the sweep start survives; switching on in frame
    // 101 calls for a fresh one.
    int32_t now = static_cast<int32_t>(game_frame());
    if (!on)
      placement->stamp = now;
    else if (now > placement->stamp)
      update_collision_placement();
  }
  if (!propagate) return;
  if (is_member())
    if (entity_base* owner = get_conglom_owner()) scene_entity_world().member_collision_changed(owner, this);
  update_dynamic_collision();
}

void actor::update_collision_placement() {
  if (!colgeom || !world_po) return;
  // Geometry that is not a capsule is recorded with these defaults: a segment from the origin one
  // unit up y, with radius 1.
  vector3d end_a(0, 0, 0), end_b(0, 1, 0);
  float radius = 1.0f;
  if (actor_physics().kind(colgeom) == colgeom_capsule) actor_physics().capsule(colgeom, end_a, end_b, radius);
  // Made on first use and kept; a failed allocation leaves the pointer null, so a later call tries
  // again. Stamp -1 lies before frame 0, and refreshing an existing placement leaves its stamp
  // alone.
  if (!collision_placement) {
    void* block = heap_alloc_aligned(sizeof(actor_collision_placement), 16);
    if (!block) return;
    collision_placement = ::new (block) actor_collision_placement{};
    collision_placement->po.set_identity();
    collision_placement->stamp = -1;
  }
  collision_placement->po = *world_po;
  collision_placement->end_a = end_a;
  collision_placement->end_b = end_b;
  collision_placement->radius = radius;
}

void actor::update_collision_capsule() {
  if (!colgeom || actor_physics().kind(colgeom) != colgeom_capsule) return;
  if (!capsule_updater && is_conglomerate()) {
    auto bone = [this](const char* name) -> uint16_t {
      int32_t index = scene_entity_world().find_member_index(this, string_hash(name).value);
      // A failed lookup is negative and must be mapped before narrowing: -1 cast to uint16_t would
      // be 0xFFFF, which is not empty_bone.
      return index < 0 ? empty_bone : static_cast<uint16_t>(index);
    };
    capsule_updater_config config{};
    config.options = 1;
    config.size_factor = 0.5f;
    config.mode = 4;
    const float first_weights[4] = {1.0f, 1.0f, 0.5f, 0.5f};
    const uint16_t first_bones[4] = {bone("BIP01 L CALF"), bone("BIP01 R CALF"), bone("BIP01 PELVIS"), empty_bone};
    for (int i = 0; i < 4; ++i) {
      config.first_bones[i] = first_bones[i];
      config.first_weights[i] = first_weights[i];
    }
    config.second_bones[0] = bone("BIP01 SPINE2");
    config.second_bones[1] = empty_bone;
    config.second_weights[0] = 1.0f;
    config.second_weights[1] = 0.5f;
    // Built once from the member bones; if this gives null, the next call tries again.
    capsule_updater = actor_physics().create_updater(this, &config);
  }
  if (!capsule_updater) return;
  if (!is_hero()) actor_physics().update_updater(capsule_updater, 0);
}

// Asks the geometry service first, then, for a capsule it reports as missed, tests the two end
// points here. hit and normal may be null and are written only on a hit.
bool actor::line_check(const vector3d& p1, const vector3d& p2, vector3d* hit, vector3d* normal, float radius,
                       uint32_t) {
  vector3d h, n;
  bool found = false;
  // Against the geometry, or without one against a sphere of the radius.
  if (colgeom || world_po) found = actor_physics().segment_test(p1, p2, this, colgeom, &h, &n, radius);
  if (!found && colgeom && world_po && actor_physics().kind(colgeom) == colgeom_capsule) {
    vector3d a, b;
    float r = 0.0f;
    actor_physics().capsule(colgeom, a, b, r);
    matrix4x4 po = affine_po(*world_po);
    a = po_transform_point(po, a);
    b = po_transform_point(po, b);
    float r2 = r * r;
    float d1 = squared_distance_to_segment(p1, a, b);
    float d2 = squared_distance_to_segment(p2, a, b);
    // An end counts only when strictly inside. The nearer end becomes the hit, p2 on a tie, and
    // the normal points to it from the other end. With axis (0,0,0) to (0,1,0), r 0.5, p1
    // (0,0.5,0.2) and p2 (0,0.5,4), d1 is 0.04 against 0.25, so the hit is p1 and the normal
    // (0,0,-1).
    if (r2 > d1 || r2 > d2) {
      h = d2 > d1 ? p1 : p2;
      n = v3_sub(h, d2 > d1 ? p2 : p1);
      n.normalize();
      found = true;
    }
  }
  if (found) {
    if (hit) *hit = h;
    if (normal) *normal = n;
  }
  return found;
}

// ---- collision ignorance ----

void actor::add_collision_ignorance(uint32_t other) {
  if (other == 0) return;
  entity_lock_scope guard(world_object_lock());
  actor_extension* ext = ensure_extension();
  if (!ext) return;
  if (!ext->ignore_list) {
    auto* list = static_cast<actor_ignore_list*>(heap_alloc(sizeof(actor_ignore_list)));
    if (!list) return;
    list->items = static_cast<uint32_t*>(heap_alloc(2 * sizeof(uint32_t)));
    list->count = 0;
    // Capacity 0 records a failed array allocation, so the append below goes through the growth
    // step instead of writing through null.
    list->capacity = list->items ? 2 : 0;
    ext->ignore_list = list;
  }
  actor_ignore_list& list = *ext->ignore_list;
  // Pruning first frees slots before growth is considered, and it happens even when the new handle
  // is then refused as a duplicate or as dead.
  prune_ignore_list(list);
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.items[i] == other) return;
  if (!handle_is_live(other)) return;
  if (list.count == list.capacity) {
    uint32_t capacity = list.capacity ? list.capacity * 2 : 2;
    // Growth doubles, 2 to 4 to 8. The result goes to a separate pointer so that a failure keeps
    // the old array and its count usable.
    auto* grown = static_cast<uint32_t*>(heap_realloc(list.items, capacity * sizeof(uint32_t)));
    if (!grown) return;
    list.items = grown;
    list.capacity = capacity;
  }
  list.items[list.count++] = other;
}

void actor::remove_collision_ignorance(uint32_t other) {
  entity_lock_scope guard(world_object_lock());
  if (!extension || !extension->ignore_list) return;
  actor_ignore_list& list = *extension->ignore_list;
  // Dead entries go along with the named one; the array itself stays allocated for later
  // additions.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.items[i] != other && handle_is_live(list.items[i])) list.items[kept++] = list.items[i];
  list.count = kept;
}

// ---- the pair test ----

bool entity_can_collide_with(entity_base* e, uint32_t other, bool force) {
  return !e->is_actor() || static_cast<actor*>(e)->can_collide_with(other, force);
}

bool actor::can_collide_with(uint32_t other, bool force) {
  // force lifts only the two physics refusals; a missing entity, a sync partner or an ignored one
  // still refuses.
  if (!force && is_physics_non_vehicle(this)) return false;
  entity_base* b = other ? entity_base_from_handle(other) : nullptr;
  if (!b) return false;
  if (!force && is_physics_non_vehicle(b)) return false;

  entity_base* b_owner = owner_of_member(b);
  animation_controller_handle* c = anim_controller;
  // A member without a controller of its own is judged by its conglomerate's, so the parts of a
  // synced conglomerate refuse its partners as well.
  if (!c && is_member()) {
    entity_base* owner = get_conglom_owner();
    if (owner && owner->is_actor()) c = static_cast<actor*>(owner)->anim_controller;
  }
  if (c) {
    if (animation_controller_handle* master = actor_anim().sync_master(c)) {
      if (owner_is(actor_anim().owner(master), b, b_owner)) return false;
      uint32_t count = 0;
      animation_controller_handle* const* slaves = actor_anim().sync_slaves(master, &count);
      // Slaves count only in a group of two or more; with a single slave only the master's owner
      // is refused.
      if (slaves && count > 1)
        for (uint32_t i = 0; i < count; ++i)
          if (owner_is(actor_anim().owner(slaves[i]), b, b_owner)) return false;
    }
  }

  if (!extension || !extension->ignore_list || extension->ignore_list->count == 0) return true;
  entity_lock_scope guard(world_object_lock());
  actor_ignore_list& list = *extension->ignore_list;
  uint32_t owner_handle = b_owner ? b_owner->handle : 0;
  // A source conglomerate that is not in the world lists is shown by its
  // clones: naming a clone of it names its members too.
  const bool clone_source = b_owner && b->conglom_owner && (scene_entity_world().conglomerate_flags(b_owner) & 0x40);
  uint32_t i = 0;
  while (i < list.count) {
    uint32_t e = list.items[i];
    if (e == other) return false;
    if (b_owner) {
      if (e == owner_handle) return false;
      if (clone_source) {
        keld_base* k = entity_from_handle(e);
        if (k && k->is_conglomerate_clone() && scene_entity_world().clone_source(static_cast<entity_base*>(k)) == owner_handle)
          return false;
      }
    }
    if (!handle_is_live(e)) {
      // The next entry slides into slot i, so i must not advance or that entry would be skipped.
      // With three entries and i = 1, one entry moves and count becomes 2.
      std::memmove(list.items + i, list.items + i + 1, (list.count - i - 1) * sizeof(uint32_t));
      --list.count;
      continue;
    }
    ++i;
  }
  return true;
}
