/*
 * Answers which damageable owners a sphere, a type number or a segment picks out, without changing
 * any hit points. A radius query walks the entity grid, lets each interface judge itself against
 * the flags, and leaves the passing ones in one process-wide victim list that the next query
 * overwrites. Type lookups instead walk the registered interfaces and hand back handles. Zone
 * tests treat pairs of a conglomerate's members as capsules and keep the hit nearest the segment's
 * start. The victim list and the registered interfaces are read under the damage lock, and a
 * per-thread record of lent lock depths decides whether a thread may take that lock.
 */
#include "interfaces/damage/damage_queries.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/occupant_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

std::vector<damage_interface*>* g_victims = nullptr;

// Creates the list on first use, so a query made after damage_victim_list_free simply starts a new
// one.
std::vector<damage_interface*>& victims() {
  if (g_victims == nullptr) g_victims = new std::vector<damage_interface*>();
  return *g_victims;
}

// Readers of the global lists must hold the damage lock: another thread's
// query empties the victim list under it.
bool lock_checked(const char* who) {
  if (damage_lock_held()) return true;
  debug_printf("%s: the damage lock is not held\n", who);
  return false;
}

float squared(float v) { return v * v; }
float distance_squared(const vector3d& a, const vector3d& b) {
  return squared(a.x - b.x) + squared(a.y - b.y) + squared(a.z - b.z);
}

// The point of segment [a, b] nearest p.
vector3d closest_on_segment(const vector3d& a, const vector3d& b, const vector3d& p) {
  const vector3d ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  float t = 0.0f;
  // A segment of zero length keeps t at 0 and so answers a, which avoids dividing by zero.
  // Otherwise t is the projection of p onto the line: with a at x = 0, b at x = 10 and p at x =
  // 13, t is 1.3, clamped to 1, and the answer is b.
  if (len2 > 0.0f) t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / len2;
  t = std::clamp(t, 0.0f, 1.0f);
  return vector3d(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t);
}

// The squared distance between segments [p1, q1] and [p2, q2], with the
// points on each that realise it.
float segment_segment(const vector3d& p1, const vector3d& q1, const vector3d& p2, const vector3d& q2, float& s,
                      float& t) {
  const vector3d d1(q1.x - p1.x, q1.y - p1.y, q1.z - p1.z);
  const vector3d d2(q2.x - p2.x, q2.y - p2.y, q2.z - p2.z);
  const vector3d r(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z);
  const float a = d1.x * d1.x + d1.y * d1.y + d1.z * d1.z;
  const float e = d2.x * d2.x + d2.y * d2.y + d2.z * d2.z;
  const float f = d2.x * r.x + d2.y * r.y + d2.z * r.z;
  constexpr float eps = 1e-12f;
  // Segments too short to have a direction are treated as points, since dividing by their squared
  // length would blow up. a and e are the squared lengths of the first and second segment.
  if (a <= eps && e <= eps) {
    s = t = 0.0f;
  } else if (a <= eps) {
    s = 0.0f;
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = d1.x * r.x + d1.y * r.y + d1.z * r.z;
    if (e <= eps) {
      t = 0.0f;
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = d1.x * d2.x + d1.y * d2.y + d1.z * d2.z;
      const float denom = a * e - b * b;
      // Parallel segments make denom 0, and s then starts at 0. For (0,0)-(10,0) against
      // (4,2)-(8,2), b is 40, f is -16 and e is 16, so t becomes -1 and is clamped to 0. The
      // branch below then recomputes s as 40 / 100 = 0.4, and the squared distance is 4.
      s = denom != 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Once t is clamped to an end of the second segment, the earlier s no longer belongs to it,
      // so s is solved again for that fixed end point.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  const vector3d c1(p1.x + d1.x * s, p1.y + d1.y * s, p1.z + d1.z * s);
  const vector3d c2(p2.x + d2.x * t, p2.y + d2.y * t, p2.z + d2.z * t);
  return distance_squared(c1, c2);
}

bool has_ai(const entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<const actor*>(e)->has_ai();
}

bool shown(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

vector3d world_position(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  e->get_abs_position(p);
  return p;
}

// The world capsule of an actor's capsule geometry; false for other owners.
bool world_capsule(entity_base* e, vector3d& a, vector3d& b, float& radius) {
  if (!e->is_actor()) return false;
  auto* act = static_cast<actor*>(e);
  collision_geometry* g = act->get_colgeom();
  if (g == nullptr || e->world_po == nullptr) return false;
  vector3d la, lb;
  actor_physics().capsule(g, la, lb, radius);
  const matrix4x4& m = *e->world_po;
  const auto to_world = [&m](const vector3d& v) {
    return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                    v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                    v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]);
  };
  a = to_world(la);
  b = to_world(lb);
  return true;
}

}  // namespace

uint32_t damage_radius_query(const vector3d& centre, float radius, uint32_t flags,
                             std::vector<entity_base*>* refused) {
  std::vector<damage_interface*>& list = victims();
  list.clear();
  // Emptied before the early returns, so a query that never walks the grid leaves no entities from
  // an earlier call.
  if (refused != nullptr) refused->clear();
  if (!lock_checked("damage_radius_query")) return 0;
  const std::vector<damage_interface*>* all = damage_interface_all_list();
  if (all == nullptr || all->empty()) return 0;
  // The grid offers each entity once, so the walk needs no visit stamps.
  entity_grid_each_in_sphere_box(the_entity_grid(), centre, std::min(radius, damage_query_search_cap),
                                 [&](entity_base* e) __attribute__((always_inline)) {
                                   if (e == nullptr || !e->is_entity()) return;
                                   damage_interface* d = damage_interface_of(e);
                                   if (d != nullptr && d->matches_query(centre, radius, flags))
                                     list.push_back(d);
                                   else if (refused != nullptr)
                                     refused->push_back(e);
                                 });
  return static_cast<uint32_t>(list.size());
}

uint32_t gather_entities_around(entity_base* e, float radius, uint32_t flags) {
  if (e == nullptr) {
    victims().clear();
    return 0;
  }
  vector3d at;
  e->get_abs_position(at);
  return damage_radius_query(at, radius, flags);
}

// The reference is to the shared list itself. Another radius query empties and refills it, so a
// caller that may trigger one while iterating must copy the list first.
const std::vector<damage_interface*>& damage_victim_list() {
  std::vector<damage_interface*>& list = victims();
  if (!lock_checked("damage_victim_list")) list.clear();
  return list;
}

void damage_victim_list_free() {
  delete g_victims;
  g_victims = nullptr;
}

namespace {

// Reads the lock's owner as two 32-bit words and needs the first to be this thread's id and the
// second zero. Relaxed loads are enough because the question is only whether this thread is the
// owner; nothing guarded by the lock is read on the strength of another thread's write.
bool held_here(const recursive_lock& lock) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

// The AI frames open on this thread: the depth of the actor-list lock each
// one holds (frames nest on their own thread).
thread_local std::vector<uint32_t> t_frame_holds;

}  // namespace

bool damage_lock_order_allows_entry() {
  // Comes first because a thread already inside the damage lock may have taken the other two under
  // it, which is the permitted order.
  if (damage_lock_held()) return true;
  if (occupant_lock_held()) return false;
  // The AI's actor lists are guarded by the second process-wide lock.
  const recursive_lock& actor_lists = global_recursive_locks[1];
  if (!held_here(actor_lists)) return true;
  // The depth must equal the lent one exactly. If the frame lent a depth of 1, a job callback on
  // that thread passes while count is 1. Had the job taken the actor-list lock again, count would
  // be 2 and entry would be refused.
  return !t_frame_holds.empty() && actor_lists.count == t_frame_holds.back() && jq_in_job_callback();
}

// Call it on the frame's thread after taking the actor-list lock, since the depth recorded is the
// one at this moment. End the hold on the same thread: the stack is thread-local, and the
// innermost frame is popped first.
void damage_lock_order_lend_frame_hold() {
  if (held_here(global_recursive_locks[1])) t_frame_holds.push_back(global_recursive_locks[1].count);
}

void damage_lock_order_end_frame_hold() {
  if (!t_frame_holds.empty()) t_frame_holds.pop_back();
}

namespace {

// The live owners of interfaces with the type number, in the all list's
// order.
template <class F>
void each_of_type(int32_t type_number, F&& f) {
  // Held for the whole walk, including the calls to f. f must not register or remove interfaces,
  // because that would change the vector being iterated.
  damage_lock_scope lock;
  const std::vector<damage_interface*>* all = damage_interface_all_list();
  if (all == nullptr) return;
  for (damage_interface* d : *all) {
    entity_base* e = d->owner;
    if (e == nullptr || d->damage_type_number != type_number || !e->is_alive()) continue;
    f(e);
  }
}

}  // namespace

// Appends to out without clearing it, as the sorted variant does too.
void damage_get_entities_of_type(std::vector<uint32_t>& out, int32_t type_number) {
  each_of_type(type_number, [&out](entity_base* e) { out.push_back(e->handle); });
}

void damage_get_sorted_entities_of_type(std::vector<uint32_t>& out, int32_t type_number, const vector3d& position) {
  // A multimap, so that two owners at the same distance are both kept; equal keys stay in the
  // order of the walk.
  std::multimap<float, uint32_t> by_distance;
  each_of_type(type_number, [&](entity_base* e) {
    by_distance.emplace(distance_squared(world_position(e), position), e->handle);
  });
  for (const auto& [d2, handle] : by_distance) out.push_back(handle);
}

bool damage_zone_hit_test(damage_zone* const* zones, const entity_base* owner, const vector3d& start,
                          const vector3d& end, vector3d* hit, vector3d* normal, int32_t* zone_index) {
  if (zones == nullptr || owner == nullptr || !owner->is_conglomerate()) return false;
  auto* c = const_cast<conglomerate*>(static_cast<const conglomerate*>(owner));
  const vector3d at = world_position(owner);
  const float visual = c->get_visual_radius();
  // Cheap rejection before any member is looked up. Written as a negated less-than, it also turns
  // away a segment that just touches the sphere and any distance that is not a number.
  if (!(distance_squared(closest_on_segment(start, end, at), at) < squared(visual))) return false;
  vector3d seg_end = end;
  bool found = false;
  for (uint32_t k = 0; k < damage_zone_count; ++k) {
    const damage_zone* z = zones[k];
    if (z == nullptr) continue;
    entity_base* ma = c->get_member(z->member_a);
    entity_base* mb = c->get_member(z->member_b);
    if (ma == nullptr || mb == nullptr) continue;
    const vector3d a = world_position(ma);
    const vector3d b = world_position(mb);
    float s = 0.0f, t = 0.0f;
    const float r2 = squared(z->size);
    // Reaching exactly the capsule's surface counts as a hit. A zone whose two members share a
    // position acts as a sphere.
    if (segment_segment(start, seg_end, a, b, s, t) > r2) continue;
    // The hit is where the segment enters the capsule. The distance to the
    // capsule along the segment is convex, so it falls until the nearest
    // point at s: the entry lies in [0, s] and halving finds it.
    const vector3d dir(seg_end.x - start.x, seg_end.y - start.y, seg_end.z - start.z);
    const auto at_param = [&](float u) { return vector3d(start.x + dir.x * u, start.y + dir.y * u, start.z + dir.z * u); };
    const auto inside = [&](float u) {
      const vector3d q = at_param(u);
      return distance_squared(q, closest_on_segment(a, b, q)) <= r2;
    };
    float entry = 0.0f;
    // A segment that starts inside the capsule hits at its start, with no search.
    if (!inside(0.0f)) {
      // lo stays outside the capsule and hi inside it while the gap halves. Taking hi at the end
      // therefore gives a point on the inner side of the surface.
      float lo = 0.0f, hi = s;
      for (int step = 0; step < 32; ++step) {
        const float mid = 0.5f * (lo + hi);
        (inside(mid) ? hi : lo) = mid;
      }
      entry = hi;
    }
    const vector3d p = at_param(entry);
    const vector3d axis_point = closest_on_segment(a, b, p);
    vector3d n(p.x - axis_point.x, p.y - axis_point.y, p.z - axis_point.z);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float dir_len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // The normal points from the capsule's axis to the hit. A hit on the axis itself has no such
    // direction, so the normal faces back along the segment instead.
    if (len > 0.0f)
      n = vector3d(n.x / len, n.y / len, n.z / len);
    else if (dir_len > 0.0f)
      n = vector3d(-dir.x / dir_len, -dir.y / dir_len, -dir.z / dir_len);
    // Cutting the segment at the hit is what makes the nearest zone win: a later zone can replace
    // this one only if the shortened segment still reaches it.
    seg_end = p;
    if (hit != nullptr) *hit = p;
    if (normal != nullptr) *normal = n;
    if (zone_index != nullptr) *zone_index = static_cast<int32_t>(k);
    found = true;
  }
  return found;
}

bool damage_interface::matches_query(const vector3d& centre, float radius, uint32_t f) const {
  entity_base* o = owner;
  if (o == nullptr) return false;
  const bool alive = hit_points.current >= 1;
  // With both flags set, the still-target test decides and the alive flag is not consulted. With
  // neither, owners without hit points pass.
  if (!alive) {
    if ((f & damage_query_still_target) != 0) {
      if (!is_still_target()) return false;
    } else if ((f & damage_query_alive) != 0) {
      return false;
    }
  }
  // An owner counts as stunned through low hit points alone: with stun_hit_points 20, a current
  // value of 15 is stunned even without the flag. At 0 it is not alive, hence not stunned, and so
  // passes the not-stunned test.
  const bool stunned_now =
      alive && stun != nullptr && (hit_points.current <= stun->stun_hit_points || (flags & flag_stunned) != 0);
  if ((f & damage_query_stunned) != 0 && !stunned_now) return false;
  if ((f & damage_query_not_stunned) != 0 && stunned_now) return false;
  if ((f & damage_query_shown) != 0 && !shown(o)) return false;
  if ((f & damage_query_destructible) != 0 && !(destroy != nullptr && destroy->replacement.name != 0)) return false;
  // Either condition is enough. The flag bit is the one way for an owner that is not an actor to
  // pass, as has_ai answers false for it.
  if ((f & damage_query_ai) != 0 && (o->flags & (1u << 12)) == 0 && !has_ai(o)) return false;

  vector3d a, b;
  float capsule_radius = 0.0f;
  // Geometry takes precedence over the visual centre. An owner without a usable capsule falls
  // through to the point tests below.
  if ((f & damage_query_geometry) != 0 && world_capsule(o, a, b, capsule_radius)) {
    const vector3d mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    // Radius of a sphere around the whole capsule: ends 2 apart with a capsule radius of 0.5 give
    // 1.5. Owners beyond it are refused before the exact distance is worked out.
    const float bound = std::sqrt(distance_squared(a, mid)) + capsule_radius;
    if (distance_squared(centre, mid) > squared(radius + bound)) return false;
    // Distance to the capsule's surface, negative when the centre lies inside. A centre 3 from the
    // axis of a capsule of radius 0.5 gives 2.5, which still passes a query radius of 2.5.
    const float d = std::sqrt(distance_squared(centre, closest_on_segment(a, b, centre))) - capsule_radius;
    return d <= radius;
  }
  vector3d at;
  float reach = radius;
  if ((f & damage_query_visual_centre) != 0 && o->is_entity()) {
    auto* e = static_cast<entity*>(o);
    e->get_visual_centre(at);
    // The owner's size widens the reach here: radius 5 and visual radius 1 accept a visual centre
    // up to 6 away. Without the flag, the world position must lie within 5.
    reach += e->get_visual_radius();
  } else {
    at = world_position(o);
  }
  return distance_squared(centre, at) <= squared(reach);
}

bool damage_interface::is_still_target() const {
  entity_base* o = owner;
  // An owner out of hit points remains a target only while it has overkill left, is shown, has AI
  // and is fully opaque. is_entity must precede the cast that reads the alpha.
  if (hit_points.current <= 0 && o != nullptr && overkill.current >= 1 && shown(o) && has_ai(o) && o->is_entity() &&
      static_cast<const entity*>(o)->get_render_alpha() >= 1.0f)
    return true;
  // TODO(world): the carried object's own answer, and the colour alpha of
  // 255, once the entity keeps them.
  return hit_points.current > 0;
}

// hit, normal and zone_index may each be null. When the answer is false they keep whatever the
// caller put in them.
bool damage_interface::zone_hit_test(const vector3d& start, const vector3d& end, vector3d* hit, vector3d* normal,
                                     int32_t* zone_index) const {
  if (zones == nullptr) return false;
  return damage_zone_hit_test(zones, owner, start, end, hit, normal, zone_index);
}
