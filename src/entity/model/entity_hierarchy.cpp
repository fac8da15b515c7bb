// Transforms and the parent-child hierarchy of entity_base.
#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/camera_scale.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/services/entity_interface_services.h"

namespace {

recursive_lock g_entity_link_lock = {};

matrix4x4* new_po_copy(const matrix4x4& from) {
  auto* po = static_cast<matrix4x4*>(heap_alloc_aligned(sizeof(matrix4x4), alignof(matrix4x4)));
  if (po) std::memcpy(po, &from, sizeof(matrix4x4));
  return po;
}

// The entity whose attached list holds an entity linked under `parent`.
entity_base* attachment_top(entity_base* parent) {
  if (parent->is_member()) {
    entity_base* owner = parent->get_conglom_owner();
    return owner ? owner : parent;
  }
  return parent;
}

void mark_moved_if_entity(entity_base* e) {
  if (e->is_entity() && !e->is_member()) entity_mark_moved(e->handle);
}

// Last step of a refresh: an actor's two transform-changed operations, the
// changed bit of any other object, and a member's owner told.
void transform_changed(entity_base* e) {
  if (e->is_actor()) {
    auto* a = static_cast<actor*>(e);
    a->mark_colgeom_dirty(nullptr);
    a->mark_visual_centre_stale(1);
  } else {
    __atomic_or_fetch(&e->flags2, entity_base::flags2_transform_changed, __ATOMIC_RELAXED);
  }
  if (e->is_member()) {
    entity_base* owner = e->get_conglom_owner();
    if (owner && owner != e && owner->is_actor()) static_cast<actor*>(owner)->mark_visual_centre_stale(1);
  }
}

}  // namespace

recursive_lock& entity_link_lock() { return g_entity_link_lock; }

void entity_base::set_rel_po(const matrix4x4& po) {
  if (!local_po) return;
  bool shared = !has_separate_world_po();
  vector3d old_position = po_position(*local_po);
  std::memmove(local_po, &po, sizeof(matrix4x4));
  if (shared) {
    vector3d p = po_position(*local_po);
    if (p.x != old_position.x || p.y != old_position.y || p.z != old_position.z) mark_moved_if_entity(this);
  }
  update_world_transform();
}

void entity_base::set_rel_position(const vector3d& position) {
  if (!local_po) return;
  // set_rel_po of the local po with its position row replaced: only that
  // row changes, so it is written in place rather than through a copy of
  // the whole matrix (movers place themselves this way every frame).
  const bool shared = !has_separate_world_po();
  const vector3d old_position = po_position(*local_po);
  po_set_position(*local_po, position);
  if (shared) {
    const vector3d p = po_position(*local_po);
    if (p.x != old_position.x || p.y != old_position.y || p.z != old_position.z) mark_moved_if_entity(this);
  }
  update_world_transform();
}

void entity_base::set_abs_po(const matrix4x4& po) {
  // A root's absolute matrix is its local one, and the refresh takes the
  // link lock itself where there are links to follow: the standing jobs
  // that place hundreds of roots at once would otherwise queue on the one
  // lock. The parent is written under the lock; should one be linked while
  // this places the entity, the entity is placed again below, under it.
  if (__atomic_load_n(&parent, __ATOMIC_ACQUIRE) == nullptr) {
    set_rel_po(po);
    if (__atomic_load_n(&parent, __ATOMIC_ACQUIRE) == nullptr) return;
  }
  entity_lock_scope guard(entity_link_lock());
  if (!parent || !parent->world_po) {
    set_rel_po(po);
    return;
  }
  matrix4x4 inverse, local;
  matrix4x4_orthonormal_inverse(inverse, *parent->world_po);
  matrix4x4_multiply(local, po, inverse);
  set_rel_po(local);
}

void entity_base::set_abs_position(const vector3d& p) {
  // A root's absolute position is its local one: placed without the link
  // lock, as set_abs_po places a root, and placed again under the lock
  // should a parent be linked meanwhile.
  if (__atomic_load_n(&parent, __ATOMIC_ACQUIRE) == nullptr) {
    set_rel_position(p);
    if (__atomic_load_n(&parent, __ATOMIC_ACQUIRE) == nullptr) return;
  }
  entity_lock_scope guard(entity_link_lock());
  if (!parent || !parent->world_po) {
    set_rel_position(p);
    return;
  }
  const matrix4x4& w = *parent->world_po;
  vector3d t = po_position(w);
  vector3d local;
  float* out[3] = {&local.x, &local.y, &local.z};
  for (int row = 0; row < 3; ++row) {
    vector3d a = po_axis(w, row);
    *out[row] = vector3d_dot(a, p) - vector3d_dot(a, t);
  }
  set_rel_position(local);
}

void entity_base::look_at(const vector3d& target) {
  if (!local_po || !world_po) return;
  vector3d r, u, f;
  if (!look_at_axes(po_position(*world_po), target, r, u, f)) return;
  matrix4x4 m;
  matrix4x4_from_vectors(m, r, u, f, vector3d(0, 0, 0));
  entity_lock_scope guard(entity_link_lock());
  if (parent && parent->world_po) {
    matrix4x4 inverse, local;
    matrix4x4_orthonormal_inverse(inverse, *parent->world_po);
    matrix4x4_multiply(local, m, inverse);
    m = local;
  }
  matrix4x4_orthonormalize(m);
  po_set_position(m, po_position(*local_po));
  set_rel_po(m);
}

void entity_base::update_world_transform() { refresh_child_transforms(); }

// One entity's refresh, then its children's in list order; the actor hooks,
// or the transform-changed bit, last.
void entity_base::refresh_child_transforms() {
  // A root whose world po is its local po and that has no children has no
  // links to follow: the per-frame jobs that move thousands of such bodies
  // at once would otherwise queue on the one link lock. The child pointer
  // is written under the lock; a child attached while we read it was placed
  // by its attach, as it would be had the attach come a moment later.
  if (!has_separate_world_po() && __atomic_load_n(&first_child, __ATOMIC_ACQUIRE) == nullptr) {
    transform_changed(this);
    return;
  }
  entity_lock_scope guard(entity_link_lock());
  if (has_separate_world_po() && local_po) {
    vector3d old_position = po_position(*world_po);
    if (parent && parent->world_po)
      matrix4x4_multiply(*world_po, *local_po, *parent->world_po);
    else
      std::memcpy(world_po, local_po, sizeof(matrix4x4));
    if (is_static()) {
      vector3d keep = po_position(*world_po);
      matrix4x4_orthonormalize(*world_po);
      po_set_position(*world_po, keep);
    }
    vector3d p = po_position(*world_po);
    if (p.x != old_position.x || p.y != old_position.y || p.z != old_position.z) mark_moved_if_entity(this);
  }
  for (entity_base* child = first_child; child; child = child->next_sibling) child->refresh_child_transforms();
  transform_changed(this);
}

// A member placed by its conglomerate's bone: world po = the bone matrix of
// its member index times the owner's world po, and its local po follows
// from the parent; any other entity refreshes as usual.
void entity_base::update_member_transform() {
  entity_lock_scope guard(entity_link_lock());
  entity_base* owner = is_member() && !is_static() ? get_conglom_owner() : nullptr;
  matrix4x4 bone;
  if (!owner || owner == this || !owner->world_po || !world_po ||
      !scene_entity_world().member_bone_matrix(owner, member_index, &bone)) {
    update_world_transform();
    return;
  }
  matrix4x4_multiply(*world_po, bone, *owner->world_po);
  if (local_po && local_po != world_po) {
    if (parent && parent->world_po) {
      matrix4x4 inverse;
      matrix4x4_orthonormal_inverse(inverse, *parent->world_po);
      matrix4x4_multiply(*local_po, *world_po, inverse);
    } else {
      std::memcpy(local_po, world_po, sizeof(matrix4x4));
    }
  }
  for (entity_base* child = first_child; child; child = child->next_sibling) {
    if (child->is_member())
      child->update_member_transform();
    else
      child->refresh_child_transforms();
  }
  transform_changed(this);
}

void entity_base::set_parent(entity_base* new_parent) {
  entity_lock_scope guard(entity_link_lock());
  if (!new_parent) {
    unlink_from_parent();
    return;
  }
  if (new_parent == parent) return;
  if (new_parent == this || new_parent->has_ancestor(this)) {
    debug_printf("entity 0x%08x: linking under 0x%08x would make a cycle; refused\n", id, new_parent->id);
    return;
  }
  unlink_from_parent();
  if (world_po == local_po && !(flags2 & flags2_world_po_not_owned) && local_po) {
    matrix4x4* separate = new_po_copy(*local_po);
    if (!separate) {
      debug_printf("entity 0x%08x: no memory for a world po; not linked\n", id);
      return;
    }
    world_po = separate;
  }
  next_sibling = nullptr;
  if (!new_parent->first_child) {
    new_parent->first_child = this;
  } else {
    entity_base* last = new_parent->first_child;
    while (last->next_sibling) last = last->next_sibling;
    last->next_sibling = this;
  }
  parent = new_parent;
  update_world_transform();
  if (!is_member()) attachment_top(new_parent)->add_attached(this);
}

void entity_base::set_parent_rel(entity_base* new_parent) {
  entity_lock_scope guard(entity_link_lock());
  if (new_parent) {
    if (new_parent == parent || !world_po) {
      set_parent(new_parent);
      return;
    }
    matrix4x4 world = *world_po;
    set_parent(new_parent);
    if (parent != new_parent || !parent->world_po) return;
    matrix4x4 inverse, local;
    matrix4x4_orthonormal_inverse(inverse, *parent->world_po);
    matrix4x4_multiply(local, world, inverse);
    set_rel_po(local);
  } else if (parent) {
    if (!world_po) {
      unlink_from_parent();
      return;
    }
    matrix4x4 world = *world_po;
    unlink_from_parent();
    set_rel_po(world);
  }
}

void entity_base::unlink_from_parent() {
  entity_lock_scope guard(entity_link_lock());
  if (!parent) return;
  if (!is_member()) attachment_top(parent)->remove_attached(this);
  if (parent->first_child == this) {
    parent->first_child = next_sibling;
  } else {
    entity_base* before = parent->first_child;
    while (before && before->next_sibling != this) before = before->next_sibling;
    if (!before) {
      // not in its parent's list: leave the links, refresh only
      update_world_transform();
      return;
    }
    before->next_sibling = next_sibling;
  }
  next_sibling = nullptr;
  parent = nullptr;
  update_world_transform();
}

void entity_base::detach_child(entity_base* child) {
  entity_lock_scope guard(entity_link_lock());
  if (!child || child->parent != this) return;
  if (child->is_member())
    child->unlink_from_parent();
  else
    child->set_parent_rel(nullptr);
  if (child->parent == this) {
    // a child that cannot be found in the list still lets go of its parent,
    // so the tear-down that detaches children one by one ends
    if (first_child == child) first_child = child->next_sibling;
    child->next_sibling = nullptr;
    child->parent = nullptr;
  }
}

void entity_base::detach_subtree() {
  entity_lock_scope guard(entity_link_lock());
  // detach_child always lets go of the child, so each turn shortens the list.
  while (entity_base* child = first_child) child->detach_subtree();
  if (parent) parent->detach_child(this);
}

void entity_base::children_moved() {
  entity_lock_scope guard(entity_link_lock());
  for (entity_base* child = first_child; child; child = child->next_sibling) {
    if (child->is_member())
      child->update_member_transform();
    else
      child->refresh_child_transforms();
    mark_moved_if_entity(child);
  }
}

entity_base* entity_base::get_member_root() {
  entity_lock_scope guard(entity_link_lock());
  if (is_member() && parent) return parent->get_member_root();
  return this;
}

entity_base* entity_base::get_root() {
  entity_lock_scope guard(entity_link_lock());
  entity_base* e = this;
  while (e->parent != nullptr) e = e->parent;
  return e;
}

float camera_scale_at(entity_base* camera, const vector3d& relative) {
  if (camera == nullptr || camera->world_po == nullptr) return 0.0f;
  // A unit at distance d along the view draws 1/d as large as one at
  // distance 1; at or behind the camera it is not drawn at all.
  const matrix4x4& po = *camera->world_po;
  const float depth = relative.x * po.m[2][0] + relative.y * po.m[2][1] + relative.z * po.m[2][2];
  return depth > 0.0f ? 1.0f / depth : 0.0f;
}

bool entity_base::has_ancestor(const entity_base* other) {
  entity_lock_scope guard(entity_link_lock());
  for (entity_base* p = parent; p; p = p->parent)
    if (p == other) return true;
  return false;
}

void entity_base::add_attached(entity_base* e) {
  entity_lock_scope guard(entity_link_lock());
  if (!attached) {
    attached = static_cast<entity_attached_list*>(heap_alloc(sizeof(entity_attached_list)));
    if (!attached) return;
    *attached = entity_attached_list{nullptr, 0, 0};
  }
  for (uint32_t i = 0; i < attached->count; ++i)
    if (attached->items[i] == e) return;
  if (attached->count == attached->capacity) {
    uint32_t capacity = attached->capacity ? attached->capacity * 2 : 4;
    auto* items = static_cast<entity_base**>(heap_alloc(capacity * sizeof(entity_base*)));
    if (!items) return;
    if (attached->count) std::memcpy(items, attached->items, attached->count * sizeof(entity_base*));
    heap_free(attached->items);
    attached->items = items;
    attached->capacity = capacity;
  }
  attached->items[attached->count++] = e;
}

void entity_base::remove_attached(entity_base* e) {
  entity_lock_scope guard(entity_link_lock());
  if (!attached) return;
  for (uint32_t i = 0; i < attached->count; ++i) {
    if (attached->items[i] != e) continue;
    std::memmove(attached->items + i, attached->items + i + 1, (attached->count - i - 1) * sizeof(entity_base*));
    --attached->count;
    return;
  }
}

void entity_base::mark_attached_moved() {
  entity_lock_scope guard(entity_link_lock());
  if (!attached) return;
  for (uint32_t i = 0; i < attached->count; ++i)
    if (attached->items[i]->is_entity()) entity_mark_moved(attached->items[i]->handle);
}

// The physical interface's velocity, an actor's pending relative motion
// and, under a parent, the top ancestor's velocity and spin. The physical
// interface answers through entity_interfaces().physical_velocity.
void entity_base::get_abs_velocity(vector3d& out) {
  vector3d v(0, 0, 0), spin(0, 0, 0);
  if (interface_table_has_physical(this)) entity_interfaces().physical_velocity(this, v, spin);
  if (is_actor()) {
    const actor_extension* ext = static_cast<actor*>(this)->extension;
    const motion_record* record = ext ? ext->motion : nullptr;
    if (record && record->duration > 0.0f) {
      bool counts = !parent;
      if (parent && interface_table_has_standing(this)) counts = entity_interfaces().standing_floor(this) == parent;
      if (counts) v = v3_add(v, v3_scale(po_position(record->delta), 1.0f / record->duration));
    }
  }
  if (!parent) {
    out = v;
    return;
  }
  entity_lock_scope guard(entity_link_lock());
  vector3d r = local_po ? po_position(*local_po) : vector3d(0, 0, 0);
  entity_base* top = parent;
  while (top->parent) {
    if (top->world_po) r = po_transform_point(*top->world_po, r);
    top = top->parent;
  }
  if (top->is_actor()) {
    vector3d top_velocity(0, 0, 0), omega(0, 0, 0), ignored(0, 0, 0);
    top->get_abs_velocity(top_velocity);
    if (interface_table_has_physical(top)) entity_interfaces().physical_velocity(top, ignored, omega);
    v = v3_add(v, v3_add(top_velocity, v3_cross(omega, r)));
  }
  out = v;
}
