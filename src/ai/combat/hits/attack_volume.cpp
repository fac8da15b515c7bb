/*
 * Places a state's attack volumes in the world, sweeps each from its previous position to its
 * current one, and decides whether a target is touched with a clear line to it. Placement fills
 * position arrays indexed like the machine's volume list; the hit test and the enclosing sphere
 * read them back together with the volumes' radii, so placement has to run first. The previous
 * positions are the caller's copy of an earlier placement. A volume that cannot be placed keeps
 * its slot with a marker value that the later steps skip. The radius gather stands apart: it
 * collects victims around a point from the damage query and the AI lists.
 */
#include "ai/combat/hits/attack_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/pathfinding/target_point.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/debug/debug.h"
#include "core/math/geometry/geometry.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

// Slightly below pi on purpose of the comparison: a half angle of 3.1415927 passes the >= test and
// counts as a full sphere, with no cone to check.
constexpr float pi_limit = 3.14159f;

vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d scale(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float distance_squared(const vector3d& a, const vector3d& b) { return dot(sub(a, b), sub(a, b)); }

// Row-vector convention: v.x scales row 0, v.y row 1, v.z row 2. Row 3, the translation, is left
// out, so this suits directions and offsets; transform_point adds it for positions.
vector3d rotate(const matrix4x4& m, const vector3d& v) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
vector3d transform_point(const matrix4x4& m, const vector3d& v) {
  return add(rotate(m, v), vector3d(m.m[3][0], m.m[3][1], m.m[3][2]));
}

// An entity without a world matrix is treated as standing unturned at the origin. The fallback is
// static because a reference to it is returned.
const matrix4x4& world_of(entity_base* e) {
  static const matrix4x4 identity = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  return e->world_po != nullptr ? *e->world_po : identity;
}

// The member (or bone) the volume names, by index; -1 when the actor is no
// conglomerate or does not know the name.
int16_t member_index(entity_base* actor_entity, uint32_t name) {
  if (!actor_entity->is_actor() || !static_cast<actor*>(actor_entity)->is_conglomerate()) return -1;
  return static_cast<const conglomerate*>(actor_entity)->find_member_index(name);
}
// The cast is unchecked. Call it only after member_index gave 0 or more for the same entity, which
// proves it is a conglomerate.
const conglomerate* conglomerate_of(entity_base* e) { return static_cast<const conglomerate*>(e); }

// The reference frame of a volume: the actor's world transform, or the
// member's; false when the member is unknown.
bool reference_frame(const als::attack_volume& v, entity_base* a, matrix4x4* out) {
  // Member 0 means the volume hangs on the actor itself, so this path works for entities that are
  // no conglomerate.
  if (v.member == 0) {
    *out = world_of(a);
    return true;
  }
  const int16_t i = member_index(a, v.member);
  return i >= 0 && conglomerate_of(a)->get_member_abs_po(i, *out);
}

// States reported for listing more volumes than the arrays hold, once each.
std::mutex reported_lock;
// Keyed by the state's address. Hold reported_lock while touching the set.
std::unordered_set<const void*>& reported_states() {
  static std::unordered_set<const void*> states;
  return states;
}

// The actor's capsule in world space; false for a target that is no actor
// or has no capsule.
bool world_capsule(entity_base* e, vector3d* a, vector3d* b, float* radius) {
  if (!e->is_actor()) return false;
  collision_geometry* g = static_cast<actor*>(e)->get_colgeom();
  if (g == nullptr || actor_physics().kind(g) != colgeom_capsule) return false;
  vector3d la, lb;
  actor_physics().capsule(g, la, lb, *radius);
  // Only the two end points go through the world matrix; the radius is passed on as the collision
  // geometry gives it.
  const matrix4x4& m = world_of(e);
  *a = transform_point(m, la);
  *b = transform_point(m, lb);
  return true;
}

using attack_line_entity_filter = local_collision::exclude_entfilter_t<local_collision::entfilter_AND<
    local_collision::entfilter_BLOCKS_BEAMS,
    local_collision::entfilter_AND<local_collision::entfilter_LINESEG_TEST, local_collision::entfilter_NO_CAPSULES>>>;

}  // namespace

// The returned count never exceeds attack_volume_limit, so callers can use it to bound loops over
// the fixed position arrays. No machine gives 0.
uint32_t attack_volume_count(const als::state_machine* machine) {
  if (machine == nullptr) return 0;
  const uint32_t n = machine->get_strike_point_count();
  if (n <= attack_volume_limit) return n;
  const void* state = machine->get_current_state();
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(reported_lock);
    // insert reports true only for a state not yet in the set. The answer is kept in a local so
    // that the lock is released before the message is printed.
    first = reported_states().insert(state).second;
  }
  if (first) {
    string_hash name(0u);
    machine->get_state_name(&name);
    debug_printf("attack volumes: state 0x%08x lists %u volumes; the first %u are used\n", name.value, n,
                 attack_volume_limit);
  }
  return attack_volume_limit;
}

vector3d attack_volume_unplaced() { return vector3d(FLT_MAX, FLT_MAX, FLT_MAX); }

// The marker's FLT_MAX, about 3.4e38, falls outside the 1e30 bounds. A NaN coordinate fails both
// comparisons and so counts as unplaced too.
bool attack_volume_is_placed(const vector3d& p) {
  const auto set = [](float f) { return f > -1e30f && f < 1e30f; };
  return set(p.x) && set(p.y) && set(p.z);
}

// On false, *out may be left unwritten; place_all then stores the marker instead.
bool attack_volume_world_position(const als::attack_volume& v, entity_base* a, vector3d* out) {
  if (a == nullptr) return false;
  switch (v.kind) {
    case als::ATTACK_VOLUME_IN_FRAME: {
      matrix4x4 frame;
      if (!reference_frame(v, a, &frame)) return false;
      *out = transform_point(frame, v.offset);
      return true;
    }
    case als::ATTACK_VOLUME_ACTOR_AXES:
    case als::ATTACK_VOLUME_WORLD_AXES: {
      vector3d base;
      if (v.member == 0) {
        a->get_abs_position(base);
      } else {
        const int16_t i = member_index(a, v.member);
        if (i < 0 || !conglomerate_of(a)->get_member_abs_position(i, base)) return false;
      }
      // The two kinds differ in whether the offset turns with the actor. With the actor at (10, 0,
      // 0) and its z axis along world x, an offset of (0, 0, 2) ends at (10, 0, 2) in world axes
      // but at (12, 0, 0) in actor axes. With a member, the base is the member's position while
      // the turn is still the actor's.
      if (v.kind == als::ATTACK_VOLUME_WORLD_AXES) {
        *out = add(base, v.offset);
      } else if (v.member == 0) {
        *out = transform_point(world_of(a), v.offset);
      } else {
        *out = add(base, rotate(world_of(a), v.offset));
      }
      return true;
    }
    default:
      return false;
  }
}

// The axis turns with the member's or actor's frame whatever the volume's kind is; kind affects
// only the position. The length is not normalised here.
bool attack_volume_world_axis(const als::attack_volume& v, entity_base* a, vector3d* out) {
  if (a == nullptr) return false;
  matrix4x4 frame;
  if (!reference_frame(v, a, &frame)) return false;
  *out = rotate(frame, v.axis);
  return true;
}

// positions needs room for attack_volume_limit entries. Entries past the returned count are not
// touched and may hold values of an earlier state.
uint32_t attack_volume_place_all(const als::state_machine* machine, entity_base* a, vector3d* positions) {
  const uint32_t n = attack_volume_count(machine);
  for (uint32_t i = 0; i < n; ++i) {
    const als::attack_volume* v = machine->get_strike_point(i);
    if (v == nullptr || !attack_volume_world_position(*v, a, &positions[i])) positions[i] = attack_volume_unplaced();
  }
  return n;
}

// Bounds the current and valid previous positions with a box, then takes the sphere through its
// corners, widened by the largest radius. Points (0, 0, 0) and (4, 0, 0) with radius 0.5 give
// centre (2, 0, 0) and radius 2.5001. A return of 0 means no sphere, and *centre is then
// unwritten.
float attack_volume_sweep_sphere(const attack_volume_frame& f, vector3d* centre) {
  if (f.machine == nullptr || f.count == 0) return 0.0f;
  // The box starts inside out, so the first placed point sets both corners. If it is still inside
  // out after the loop, no point was placed.
  vector3d lo(3.40282e38f, 3.40282e38f, 3.40282e38f);
  vector3d hi(-3.40282e38f, -3.40282e38f, -3.40282e38f);
  const auto grow = [&](const vector3d& p) {
    if (!attack_volume_is_placed(p)) return;
    lo = vector3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = vector3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  float largest = 0.0f;
  for (uint32_t i = 0; i < f.count; ++i) {
    grow(f.positions[i]);
    if (f.prev_valid[i]) grow(f.prev_positions[i]);
    // Unplaced volumes count here as well, which can only make the sphere larger than needed.
    if (const als::attack_volume* v = f.machine->get_strike_point(i)) largest = std::max(largest, v->radius);
  }
  // Nothing placed: no sphere to ask for.
  if (lo.x > hi.x) return 0.0f;
  const vector3d c = scale(add(lo, hi), 0.5f);
  const float r = std::sqrt(distance_squared(hi, c)) + largest + 0.0001f;
  if (!(r > 0.0f)) return 0.0f;
  *centre = c;
  return r;
}

bool attack_volume_hit_test(entity_base* attacker, entity_base* target, const attack_volume_frame& f,
                            vector3d* hit_point) {
  if (attacker == nullptr || target == nullptr || f.machine == nullptr) return false;
  // The first volume that both touches the target and has a clear line wins; a blocked one only
  // passes the question on to the next.
  for (uint32_t i = 0; i < f.count; ++i) {
    const als::attack_volume* v = f.machine->get_strike_point(i);
    const vector3d c = f.positions[i];
    if (v == nullptr || !attack_volume_is_placed(c)) continue;
    const float r = v->radius;
    vector3d t, s;
    // Both checks are needed: store_previous_attack_points sets the valid flag even when the
    // position it copies is the unplaced marker.
    if (f.prev_valid[i] && attack_volume_is_placed(f.prev_positions[i])) {
      // t is the target's point for this sweep and s the point of the sweep nearest to t.
      // Comparing those two catches a target the volume passed over between two placements.
      compute_target_point_by_segment(t, target, f.prev_positions[i], c);
      closest_point_on_segment(t, f.prev_positions[i], c, &s);
    } else {
      vector3d from;
      attacker->get_abs_position(from);
      compute_target_point_by_bounds(t, target, from);
      s = c;
    }
    bool hits = false;
    vector3d point = t;
    if (distance_squared(t, s) <= r * r) {
      if (v->half_angle >= pi_limit) {
        hits = true;
      } else {
        vector3d axis;
        hits = attack_volume_world_axis(*v, attacker, &axis) &&
               vector3d_angle_between(sub(t, s), axis) <= v->half_angle;
      }
    }
    if (!hits) {
      // An actor's capsule near the volume point counts even outside the
      // cone; only the capsule's own radius is compared.
      vector3d ca, cb;
      float capsule_radius = 0.0f;
      if (world_capsule(target, &ca, &cb, &capsule_radius)) {
        vector3d q;
        // q is the nearest point on the capsule's core segment, so a distance within
        // capsule_radius means that s lies inside the capsule.
        closest_point_on_segment(s, ca, cb, &q);
        if (distance_squared(q, s) <= capsule_radius * capsule_radius) {
          hits = true;
          point = q;
        }
      }
    }
    if (!hits) continue;
    // Written before the line test, so it can change even when the function ends up returning
    // false. Read it only after true, as strike_points_hit does through a local.
    if (hit_point != nullptr) *hit_point = point;
    if (!attack_line_blocked(attacker, target, t, s)) return true;
  }
  return false;
}

bool attack_line_blocked(entity_base* attacker, entity_base* target, const vector3d& t, const vector3d& s) {
  const vector3d d = sub(t, s);
  const float length = std::sqrt(dot(d, d));
  // The line stops 0.1 short of t so that it does not run into the surface being aimed at: from x
  // = 0 to x = 2 the factor is 0.05 and the end is x = 1.9. The length check avoids dividing by
  // zero when t equals s.
  const vector3d end = length > 0.0f ? sub(t, scale(d, 0.1f / length)) : t;
  line_info line(s, end);
  line.clear_collision();
  const attack_line_entity_filter filter(attacker);
  const bool hit = line.check_collision(
      &filter, local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // Done ahead of the returns below, so that each of them leaves with the local line already off
  // the list.
  line.remove_from_check_list();
  if (!hit) return false;
  // A hit that carries no entity handle blocks the line outright.
  if (line.hit_entity == 0) return true;
  entity_base* e = entity_base_from_handle(line.hit_entity);
  // A handle that no longer resolves does not block. Without a target, whichever live entity was
  // hit does.
  if (e == nullptr || target == nullptr) return e != nullptr;
  // The target may be a part or a whole: neither its conglomerate owner nor a part that it owns
  // shields it.
  return e == target || e == target->get_conglom_owner() || e->get_conglom_owner() == target ? false : true;
}

uint32_t gather_radius_victims(const vector3d& centre, float radius, uint32_t flags,
                               std::vector<entity_base*>& out) {
  out.clear();
  // Used only under the damage lock; kept to spare each gather its
  // allocations.
  static std::vector<entity_base*> refused;
  static std::vector<entity_base*> met;
  // Has to come before the loop below, which reads the victim list for this query.
  damage_radius_query(centre, radius, flags, &refused);
  for (damage_interface* d : damage_victim_list())
    if (d != nullptr && d->owner != nullptr) out.push_back(d->owner);
  met.assign(out.begin(), out.end());
  // Refused entities join the set so that the AI lists cannot bring back someone the query has
  // already turned down.
  met.insert(met.end(), refused.begin(), refused.end());
  // binary_search below depends on this order.
  std::sort(met.begin(), met.end());
  // The AI lists lock ranks after the damage lock. A job of the AI frame
  // reads the lists under the frame's own hold: waiting for the lock there
  // would wait for the frame, which waits for this job (and for the damage
  // lock this job holds, in every other fighter's job).
  const bool under_frame = ai_frame_open_elsewhere();
  // The answer is taken once and reused at the release, so enter and release stay paired even if
  // the frame's state changes in between.
  if (!under_frame) recursive_lock_enter(&global_recursive_locks[1]);
  for (ai_core_list* list : {&ai_active_list, &ai_light_list}) {
    for (ai_core_link* l = list->head; l != nullptr; l = l->next) {
      actor* a = l->core != nullptr ? l->core->get_actor() : nullptr;
      if (a == nullptr || std::binary_search(met.begin(), met.end(), static_cast<entity_base*>(a))) continue;
      // Actors the query did not report are put to the same centre, radius and flags; one without
      // a damage interface is passed over.
      const damage_interface* d = damage_interface_of(a);
      if (d != nullptr && d->matches_query(centre, radius, flags)) out.push_back(a);
    }
  }
  if (!under_frame) recursive_lock_release(&global_recursive_locks[1]);
  return static_cast<uint32_t>(out.size());
}

