/*
 * Keeps bodies tied to their anchors in two ways: the basic motion step passes its point through
 * each active pendulum, while bodies with prop or ragdoll physics get constraint records that are
 * built, refreshed and dropped to match the pendulum's state. Each interface holds its pendulums
 * in a table made on first use, whose null slots keep the other indices steady. One process-wide
 * lock guards the tables, and code that touches constraints takes the physics lock before it.
 * Pendulums embedded in other objects are listed apart, under a lock of their own.
 */
#include "interfaces/physical/pendulum.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/game/physics_lock.h"

namespace {

// Shared by the pendulums of every interface, not one lock per body.
recursive_lock g_pendulum_lock{};
// How deep this thread holds the pendulum lock.
thread_local uint32_t t_pendulum_depth = 0;

// Reads the owner without taking the lock. A relaxed load is enough: only this thread could have
// stored its own id there, and a thread sees its own writes. The lock counts as held here when the
// first word is this thread's id and the second is 0.
bool physics_lock_held_here() {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&physics_lock.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// The embedded pendulums, few (two per hero) and asked only at tear-down.
recursive_lock g_embedded_lock{};
// A static inside the function is built on first use, so a mark made during static initialisation
// elsewhere still finds a list.
std::vector<const pendulum*>& embedded_pendulums() {
  static std::vector<const pendulum*> list;
  return list;
}

// The position in this array is the limb number that set_attach_limb takes, so the order must not
// change.
constexpr const char* limb_bones[pendulum_limb_count] = {
    "BIP01 PELVIS",    "BIP01 HEAD",     "BIP01 L UPPERARM", "BIP01 L FOREARM", "BIP01 R UPPERARM",
    "BIP01 R FOREARM", "BIP01 L THIGH",  "BIP01 L CALF",     "BIP01 R THIGH",   "BIP01 R CALF",
};

}  // namespace

const char* pendulum_limb_bone_name(uint32_t limb) { return limb < pendulum_limb_count ? limb_bones[limb] : nullptr; }

recursive_lock& pendulum_lock() { return g_pendulum_lock; }

// Marking twice keeps one entry, and unmarking an unlisted pendulum does nothing. An entry left
// behind would make a later pendulum at the same address count as embedded.
void pendulum_mark_embedded(const pendulum* p, bool embedded) {
  if (p == nullptr) return;
  recursive_lock_guard guard(&g_embedded_lock);
  std::vector<const pendulum*>& list = embedded_pendulums();
  const auto at = std::find(list.begin(), list.end(), p);
  if (embedded && at == list.end()) list.push_back(p);
  if (!embedded && at != list.end()) list.erase(at);
}

// Compares addresses only and never reads through p.
bool pendulum_is_embedded(const pendulum* p) {
  recursive_lock_guard guard(&g_embedded_lock);
  const std::vector<const pendulum*>& list = embedded_pendulums();
  return std::find(list.begin(), list.end(), p) != list.end();
}

// Entering the physics lock again on a thread that already owns it cannot wait, so that case is
// allowed even under the pendulum lock.
bool pendulum_lock_order_allows_physics_lock() { return t_pendulum_depth == 0 || physics_lock_held_here(); }

// The lock is recursive, so a depth is counted rather than a flag: leaving an inner scope must not
// hide the outer one. Code that enters pendulum_lock() directly is not counted, and the order
// check does not see it.
pendulum_lock_scope::pendulum_lock_scope() {
  recursive_lock_enter(&g_pendulum_lock);
  ++t_pendulum_depth;
}
pendulum_lock_scope::~pendulum_lock_scope() {
  --t_pendulum_depth;
  recursive_lock_release(&g_pendulum_lock);
}

pendulum_physics_lock_scope::pendulum_physics_lock_scope() {
  // The physics lock comes first: a thread that holds the pendulum lock
  // alone and now waits for the physics lock can deadlock with one that
  // holds the physics lock and waits for the pendulum lock.
  assert(pendulum_lock_order_allows_physics_lock() && "physics lock taken under the pendulum lock");
  // The order check above exists only in builds with assertions; the lock itself is taken in all
  // of them.
  physics_lock_enter();
}
pendulum_physics_lock_scope::~pendulum_physics_lock_scope() { physics_lock_leave(); }

// ---- pendulum ----

void pendulum::reset() {
  anchor_handle = 0;
  body_attach_offset = anchor_offset = anchor_position = vector3d(0, 0, 0);
  length = 0.0f;
  stiffness = 1.0f;
  // The pointers are dropped, not deleted: a pendulum that has constraints must go through
  // release_constraints before a reset.
  distance_constraint = point_constraint = nullptr;
  orientation_constraint[0] = orientation_constraint[1] = nullptr;
  anchor_body = nullptr;
  built_limb = wanted_limb = 0;
  active = maintain_relative_orientation = maintain_absolute_orientation = 0;
  // Makes the first update of an active pendulum start from a clean build.
  rebuild = 1;
}

void pendulum::set_anchor_entity(entity_base* e) {
  anchor_handle = e != nullptr ? e->handle : 0;
  anchor_offset = vector3d(0, 0, 0);
  anchor_position = vector3d(0, 0, 0);
  // With the offset at zero this stores the entity's origin. Without an entity the position stays
  // zero until the caller sets a fixed point.
  get_anchor_position();
}

vector3d pendulum::get_anchor_position() {
  entity_base* anchor = entity_base_from_handle(anchor_handle);
  // The result is stored as well as returned, so that the last known place remains when the entity
  // goes or has no world po.
  if (anchor != nullptr && anchor->world_po != nullptr)
    anchor_position = po_transform_point(*anchor->world_po, anchor_offset);
  return anchor_position;
}

void pendulum::set_attach_limb(uint32_t limb) {
  // A bad limb leaves the earlier choice in place.
  if (limb >= pendulum_limb_count) return;
  // Choosing the same limb again must not throw away constraints that still fit.
  if (limb != wanted_limb) rebuild = 1;
  wanted_limb = limb;
}

bool pendulum::anchor_is_moving_entity() {
  entity_base* e = entity_base_from_handle(anchor_handle);
  // Climbs through parents that are not entities; the first real entity decides the answer and
  // ends the search.
  while (e != nullptr) {
    if (!e->is_entity()) {
      e = e->parent;
      continue;
    }
    if (e->is_member() && e->conglom_owner != nullptr) e = e->conglom_owner;
    return (e->flags & entity_base::flag_static) == 0 && (e->flags2 & 0x800000u) != 0;
  }
  return false;
}

vector3d pendulum::constrain_position(const vector3d& q) {
  if (!active) return q;
  const vector3d a = get_anchor_position();
  const vector3d d = v3_sub(q, a);
  const float dist = d.length();
  const float L = length;
  // Inside the sphere the tie is slack and the point stays free. The small margin keeps rounding
  // on the surface from causing a pull.
  if (dist <= L + 0.0001f) return q;
  // Stiffness 1 makes r equal to dist and puts the point on the sphere; stiffness 0 makes r equal
  // to L and moves nothing. In between, with L 10, dist 14 and stiffness 0.5, r is 12 and the
  // point ends 14 * 10 / 12 = 11.67 from the anchor.
  const float r = (dist - L) * stiffness + L;
  return v3_add(a, v3_scale(d, L / r));
}

void pendulum::release_constraints(physical_interface* pi) {
  if (pi == nullptr) return;
  // Because of this lock, a caller that holds the pendulum lock must have taken the physics lock
  // before it.
  pendulum_physics_lock_scope physics;
  pendulum_constraint** all[] = {&distance_constraint, &point_constraint, &orientation_constraint[0],
                                 &orientation_constraint[1], &anchor_body};
  for (pendulum_constraint** c : all) {
    // Deleting null does nothing, and clearing each pointer afterwards lets the call be repeated.
    delete *c;
    *c = nullptr;
  }
}

// ---- the interface's pendulum table ----

namespace {

// The last valid index, so a simple list has at most 65 slots.
constexpr int32_t max_simple_pendulum_index = 64;

// Creates the table when there is none. Both callers hold the pendulum lock.
pendulum_table* table_of(physical_interface* pi) {
  if (pi->pendulums == nullptr) pi->pendulums = new pendulum_table();
  return pi->pendulums;
}

}  // namespace

void physical_interface::apply_pendulums(vector3d& p) {
  // Most bodies hang on nothing: they skip the process-wide lock, which the
  // motion step of every body would otherwise take in turn on each worker.
  // The table itself is made and dropped on the world thread, never while
  // the per-frame jobs run.
  if (pendulums == nullptr) return;
  pendulum_lock_scope lock;
  // Dynamic pendulums go first, then simple ones, each working on the point the previous one left.
  // Where two pull against each other, the later one has the final say.
  for (auto& list : pendulums->lists)
    for (pendulum* pend : list)
      if (pend != nullptr && pend->active) p = pend->constrain_position(p);
}

bool physical_interface::set_pendulum(int32_t index, pendulum* p) {
  // A slot past 64 would grow the table without bound on a bad index.
  if (index < 0 || index > max_simple_pendulum_index) return false;
  if (p != nullptr) {
    pendulum_lock_scope lock;
    std::vector<pendulum*>& simple = table_of(this)->simple_list();
    // Index 3 on an empty list makes four slots, the first three null, which is why readers of the
    // lists test for null.
    if (simple.size() <= static_cast<size_t>(index)) simple.resize(index + 1, nullptr);
    // Setting the same pendulum again must not clear the pointers of its constraints.
    if (simple[index] == p) return true;
    // Cleared without a delete, so p must come in with no constraints of its own.
    p->distance_constraint = p->point_constraint = nullptr;
    p->orientation_constraint[0] = p->orientation_constraint[1] = nullptr;
    p->anchor_body = nullptr;
    simple[index] = p;
    return true;
  }
  // Clearing a slot can destroy constraints, so the physics lock comes first here. Storing a
  // pendulum needs the pendulum lock alone.
  pendulum_physics_lock_scope physics;
  pendulum_lock_scope lock;
  if (pendulums == nullptr) return true;
  std::vector<pendulum*>& simple = pendulums->simple_list();
  if (static_cast<size_t>(index) < simple.size() && simple[index] != nullptr) {
    simple[index]->release_constraints(this);
    simple[index] = nullptr;  // the caller keeps the pendulum
  }
  return true;
}

pendulum* physical_interface::get_pendulum(int32_t index) {
  pendulum_lock_scope lock;
  // The negative test must stand before the cast, which would turn -1 into a huge index.
  if (pendulums == nullptr || index < 0 || static_cast<size_t>(index) >= pendulums->simple_list().size()) return nullptr;
  return pendulums->simple_list()[index];
}

// Takes the first free slot before growing: with slots used, free, used it returns 1. The index is
// the caller's key for later get and remove calls. The list is not searched for p, so adding it
// twice takes two slots.
int32_t physical_interface::add_dynamic_pendulum(pendulum* p) {
  if (p == nullptr) return -1;
  pendulum_lock_scope lock;
  std::vector<pendulum*>& dyn = table_of(this)->dynamic_list();
  for (size_t i = 0; i < dyn.size(); ++i)
    if (dyn[i] == nullptr) {
      dyn[i] = p;
      return static_cast<int32_t>(i);
    }
  dyn.push_back(p);
  return static_cast<int32_t>(dyn.size() - 1);
}

pendulum* physical_interface::remove_dynamic_pendulum(int32_t index) {
  pendulum_physics_lock_scope physics;
  pendulum_lock_scope lock;
  if (pendulums == nullptr || index < 0 || static_cast<size_t>(index) >= pendulums->dynamic_list().size())
    return nullptr;
  pendulum* p = pendulums->dynamic_list()[index];
  // The slot is emptied rather than erased, so the indices held by other callers stay right.
  pendulums->dynamic_list()[index] = nullptr;
  // This enters the physics lock once more, which the order check allows because it is already
  // held above.
  if (p != nullptr) p->release_constraints(this);
  return p;  // the caller keeps the pendulum
}

pendulum* physical_interface::get_dynamic_pendulum(int32_t index) {
  pendulum_lock_scope lock;
  if (pendulums == nullptr || index < 0 || static_cast<size_t>(index) >= pendulums->dynamic_list().size())
    return nullptr;
  return pendulums->dynamic_list()[index];
}

uint32_t physical_interface::get_num_active_pendulums() {
  pendulum_lock_scope lock;
  if (pendulums == nullptr) return 0;
  uint32_t n = 0;
  for (auto& list : pendulums->lists)
    for (pendulum* p : list)
      if (p != nullptr && p->active) ++n;
  return n;
}

void physical_interface::reset_pendulum_lengths() {
  // Every body the standing jobs snap comes here: one without a table, or
  // that is not the hero, skips the process-wide lock (as apply_pendulums
  // does: the table is made and dropped on the world thread, never while
  // those jobs run, and the lock never guarded the owner's flags).
  if (pendulums == nullptr || owner == nullptr || (owner->flags2 & entity_base::flags2_hero) == 0) return;
  pendulum_lock_scope lock;
  vector3d here;
  owner->get_abs_position(here);
  // Makes the present distance the new length, so a body that was moved is not pulled back to its
  // old sphere. If this takes the length across the point limit, the next update swaps the kind of
  // constraint.
  for (pendulum* p : pendulums->dynamic_list())
    if (p != nullptr && p->active) p->length = v3_sub(here, p->get_anchor_position()).length();
}

// Each pass drops what no longer fits, builds what is missing, then moves the targets, so a change
// of limb, length class or anchor takes effect within one call. Both locks are held throughout
// because constraints are deleted and made inside the loop.
void physical_interface::update_dynamic_pendulum() {
  pendulum_physics_lock_scope physics;
  pendulum_lock_scope lock;
  if (pendulums == nullptr) return;
  const bool biped = get_biped_physics() != nullptr;
  const bool body_physics = biped || prop_record != nullptr;
  for (pendulum* p : pendulums->dynamic_list()) {
    if (p == nullptr) continue;
    // Without prop or ragdoll physics the records have no body to act on. They are built again
    // when such physics returns, since has_constraints is then false.
    if (!body_physics) {
      p->release_constraints(this);
      continue;
    }
    // An inactive pendulum keeps its records and its rebuild request until it is active again.
    if (!p->active) continue;
    if (p->rebuild) {
      p->release_constraints(this);
      p->rebuild = 0;
    }
    entity_base* anchor = entity_base_from_handle(p->anchor_handle);
    const bool short_length = p->length <= pendulum_point_length;
    const bool orient = p->maintain_relative_orientation || p->maintain_absolute_orientation;
    const bool has_orientation = p->orientation_constraint[0] != nullptr || p->orientation_constraint[1] != nullptr;
    // Stale means that the records no longer match the pendulum: the anchor entity is gone,
    // another limb is wanted, the length has crossed the point limit, or orientation was switched.
    // Shortening from 2 to exactly 0.05, for example, drops the distance record and builds a
    // point.
    bool stale = false;
    if (p->anchor_body != nullptr && anchor == nullptr) stale = true;
    if (p->has_constraints() && p->built_limb != p->wanted_limb) stale = true;
    if (p->distance_constraint != nullptr && short_length) stale = true;
    if (p->point_constraint != nullptr && !short_length) stale = true;
    // Asked only for short lengths, because orientation records are made only beside a point
    // constraint.
    if (short_length && p->has_constraints() && orient != has_orientation) stale = true;
    // Must come before the build below, which runs only when nothing is left.
    if (stale) p->release_constraints(this);

    const vector3d anchor_at = p->get_anchor_position();
    if (!p->has_constraints()) {
      const uint32_t limb = biped ? p->wanted_limb : 0;
      auto make = [&](pendulum_constraint::kind_t kind) {
        auto* c = new pendulum_constraint{kind, limb, p->body_attach_offset, anchor_at, p->length, 0.0f};
        return c;
      };
      if (anchor != nullptr) p->anchor_body = make(pendulum_constraint::anchor_body);
      if (short_length) {
        p->point_constraint = make(pendulum_constraint::point);
        if (orient) {
          p->orientation_constraint[0] = make(pendulum_constraint::orientation);
          // Two more attach points, one unit along x and one along y from the first, fix the
          // rotation together with the point constraint.
          p->orientation_constraint[0]->attach = v3_add(p->body_attach_offset, vector3d(1, 0, 0));
          p->orientation_constraint[1] = make(pendulum_constraint::orientation);
          p->orientation_constraint[1]->attach = v3_add(p->body_attach_offset, vector3d(0, 1, 0));
        }
      } else {
        p->distance_constraint = make(pendulum_constraint::distance);
      }
      // Stores the wanted limb, not the one used: a prop uses limb 0, and storing that would make
      // it look stale on every pass when another limb is wanted.
      p->built_limb = p->wanted_limb;
    }
    // The targets follow the anchor.
    if (p->point_constraint != nullptr) p->point_constraint->target = anchor_at;
    for (int i = 0; i < 2; ++i) {
      pendulum_constraint* c = p->orientation_constraint[i];
      if (c == nullptr) continue;
      // A fixed anchor has no axes of its own, so the world x and y axes stand in. With a live
      // anchor its own axes are used, and the body turns with it.
      vector3d axis(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, 0.0f);
      if (anchor != nullptr && anchor->world_po != nullptr) axis = po_axis(*anchor->world_po, i);
      c->target = v3_add(anchor_at, axis);
    }
    if (p->distance_constraint != nullptr) {
      // With an anchor body the target is in the anchor's frame; without one it is a world
      // position.
      p->distance_constraint->target = p->anchor_body != nullptr ? p->anchor_offset : anchor_at;
      // Copied on each pass, so a change of length that stays above the point limit needs no
      // rebuild.
      p->distance_constraint->length = p->length;
    }
    if (p->anchor_body != nullptr) {
      p->anchor_body->target = anchor_at;
      // TODO(physics): what a prop's first body holds at the same place is
      // not known, so a prop's anchor gets 0.
      p->anchor_body->body_value = biped ? ragdoll_anchor_factor : 0.0f;
    }
  }
}

// Turns the owner in place so that its up axis points along the blended direction to its active
// anchors.
void physical_interface::orient_to_pendulums() {
  pendulum_lock_scope lock;
  if (pendulums == nullptr || owner == nullptr || owner->world_po == nullptr) return;
  const vector3d here = po_position(*owner->world_po);
  bool any = false;
  vector3d u(0, 0, 0);
  for (auto& list : pendulums->lists)
    for (pendulum* p : list) {
      if (p == nullptr || !p->active) continue;
      vector3d dir = v3_sub(p->get_anchor_position(), here);
      dir.normalize();
      if (!any) {
        u = dir;
        any = true;
      } else {
        // Averages pair by pair, so later pendulums weigh more: with three, the last counts as
        // much as the first two together.
        u = v3_scale(v3_add(u, dir), 0.5f);
        u.normalize();
      }
    }
  if (!any) return;
  const matrix4x4& m = *owner->world_po;
  const vector3d z = po_axis(m, 2);
  const float c = vector3d_dot(u, z);
  vector3d forward = z;
  // When up lies within about 8 degrees of the z axis, z cannot serve as forward. The y axis takes
  // over, negated when z points up, because a body tipped back that far has its y axis pointing
  // backwards.
  if (c > 0.99f) forward = v3_scale(po_axis(m, 1), -1.0f);
  else if (c < -0.99f) forward = po_axis(m, 1);
  matrix4x4 out;
  out.set_from_facing_up(forward, u, here);
  owner->set_abs_po(out);
}
