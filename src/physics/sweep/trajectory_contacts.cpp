/*
 * Finds when a cluster of moving capsules first touches something, and works out what a touch does
 * to the bodies involved. The search takes the earliest time from two sources, the contacts
 * gathered at each capsule's end position and a sweep of both capsule ends along the motion, and
 * stores the result on the cluster. The response walks a contact list in order, changing
 * velocities contact by contact, then shifts the record out of what it overlaps and reports the
 * deepest contact. Both halves get back from a contact to its body through the primitive pointer
 * it carries, and a body without a trajectory record counts as standing still.
 */
#include "physics/sweep/trajectory_contacts.h"

#include <algorithm>
#include <cmath>

#include "core/math/geometry/segment_geometry.h"
#include "core/strings/string_hash.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision_frame.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/trajectory_math.h"

// Read when a touched entity is reported, and never written by this code.
uint32_t trajectory_query_slot = 0;

namespace {

// The largest finite float, used as "no hit" and as the starting value for minimum and maximum
// searches, so any real time or push replaces it.
constexpr float no_time = 3.4028235e38f;
constexpr float restitution = 0.05f;
constexpr uint32_t flags2_collision_events = entity_base::flags2_collide_entity_callbacks;

using namespace trajectory_math;

// The contact carries its primitive as an integer in spare. Zero comes back as a null pointer,
// which both lookups below accept.
local_collision_primitive* primitive_of(const closest_points_pair_t& c) {
  return reinterpret_cast<local_collision_primitive*>(static_cast<uintptr_t>(c.spare));
}
// The kind must be tested before the untyped pointer is cast. Null also comes back for an entity
// primitive with no trajectory, and callers then use zero velocity.
trajectory_record* trajectory_of(const local_collision_primitive* p) {
  return p != nullptr && p->kind == local_collision_primitive::kind_entity
             ? static_cast<trajectory_record*>(p->trajectory)
             : nullptr;
}
entity_base* entity_of(const local_collision_primitive* p) {
  return p != nullptr && p->kind == local_collision_primitive::kind_entity ? static_cast<entity_base*>(p->object)
                                                                           : nullptr;
}

// Whether the segment's box and the capsule's box (grown by its reach) are
// apart, so that the segment cannot meet the capsule's surface. A crowd hands
// every sweep a dozen neighbours that are nowhere near it, and the surface
// test costs several hundred instructions each. The surface test takes a
// point on the segment whose square distance from the axis is within 0.01
// of the square radius: the reach here is that, with room for rounding.
// NaN coordinates are never apart, and go on to the surface test.
bool segment_misses_capsule_box(const vector3d& start, const vector3d& end, const motion_capsule& c) {
  // For radius 0.5 the reach is sqrt(0.26) + 0.05, about 0.56.
  const float reach = std::sqrt(c.radius * c.radius + 0.01f) + 0.05f;
  const float s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
  const float a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z};
  // Being apart on one axis is enough. Both segment ends must lie beyond both grown capsule ends
  // on the same side; false only means that they may meet.
  for (int k = 0; k < 3; ++k) {
    const float hi = a[k] + reach, hi2 = b[k] + reach, lo = a[k] - reach, lo2 = b[k] - reach;
    // Written so that a NaN anywhere makes every comparison false.
    if (s[k] > hi && s[k] > hi2 && e[k] > hi && e[k] > hi2) return true;
    if (s[k] < lo && s[k] < lo2 && e[k] < lo && e[k] < lo2) return true;
  }
  return false;
}

// The world start capsules of the moving records one cluster's search for
// its first contact has asked for. Every record of the cluster sweeps both
// capsule ends against each moving neighbour, so the same neighbour's
// capsule is asked for many times while no transform changes; it is worked
// out once and kept here for the rest of the search (a slot another record
// takes is worked out again when asked for).
struct start_capsule_memo {
  static constexpr uint32_t slots = 64;
  const trajectory_record* key[slots] = {};
  bool driven[slots];
  motion_capsule capsule[slots];

  bool get(trajectory_record* r, motion_capsule& out) {
    // Records whose addresses differ by a multiple of 1024 share a slot: 0x1000 and 0x1400 both
    // give slot 0. The full pointer is therefore compared, and the newcomer overwrites the old
    // entry. r must not be null, because null marks an empty slot.
    const uint32_t i = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r) >> 4) % slots;
    if (key[i] != r) {
      key[i] = r;
      // A negative answer is cached too, so a record without a driven capsule is also asked only
      // once while it holds the slot.
      driven[i] = trajectory_world_start_capsule(r, capsule[i]);
    }
    out = capsule[i];
    return driven[i];
  }
};

// The search the calling thread is in, if any.
thread_local start_capsule_memo* search_memo = nullptr;

// Makes its memo current for this thread and puts the previous one back on exit, so searches may
// nest. It must not outlive a change to any start transform, as entries are never refreshed.
// Copying is barred because search_memo points into the object itself.
struct start_capsule_memo_scope {
  start_capsule_memo memo;
  start_capsule_memo* outer;
  start_capsule_memo_scope() : outer(search_memo) { search_memo = &memo; }
  ~start_capsule_memo_scope() { search_memo = outer; }
  start_capsule_memo_scope(const start_capsule_memo_scope&) = delete;
  start_capsule_memo_scope& operator=(const start_capsule_memo_scope&) = delete;
};

bool moving_start_capsule(trajectory_record* r, motion_capsule& out) {
  return search_memo != nullptr ? search_memo->get(r, out) : trajectory_world_start_capsule(r, out);
}

void free_contacts(closest_points_pair_t* c) {
  while (c != nullptr) {
    // The link is read before the node is freed.
    closest_points_pair_t* next = c->next;
    closest_points_pair_free(c);
    c = next;
  }
}

}  // namespace

// ---- the first contact ----

void trajectory_cluster_find_first_contact(trajectory_group* cluster, const trajectory_capsule_pair* pairs) {
  // Only a strictly earlier time replaces this, so contacts at or after the remaining time are
  // ignored, and on a tie the first one found stays.
  float best = cluster->remaining;
  trajectory_record* best_record = nullptr;
  closest_points_pair_t best_contact{};
  bool on_path_any = false;
  start_capsule_memo_scope memo;
  uint32_t index = 0;
  // The index advances for skipped records as well, because pairs runs parallel to the whole list
  // and not just to the driven records.
  for (trajectory_record* t = cluster->first; t != nullptr; t = t->next, ++index) {
    if (!t->capsule_driven) continue;
    const trajectory_capsule_pair& r = pairs[index];
    closest_points_pair_t* contacts =
        local_collision_gather_capsule_contacts(r.candidates, r.end.a, r.end.b, r.end.radius, t->step);
    const float radius = r.end.radius;
    for (closest_points_pair_t* c = contacts; c != nullptr; c = c->next) {
      t->corrected = 1;
      const trajectory_record* other = trajectory_of(primitive_of(*c));
      const vector3d v = other != nullptr ? sub(t->velocity, other->velocity) : t->velocity;
      const vector3d cp = sub(c->axis_point, c->triangle_point);
      // With almost no relative motion there is no path to trace back, so the overlap counts as a
      // contact at time zero.
      float time = 0.0f;
      const float speed = v.length();
      if (speed > 0.0001f) {
        // Traces the contact back one step along the relative velocity and reaches one radius past
        // it, to find where that path crosses the contact plane through the origin.
        const vector3d p0 = sub(cp, scale(v, t->step));
        const vector3d p1 = add(cp, scale(v, radius / speed));
        vector3d q;
        if (!ray_plane_intersect(p0, p1, c->face_normal.x, c->face_normal.y, c->face_normal.z, 0.0f, q)) {
          // A path that never crosses the plane cannot win, though the record is still marked
          // corrected.
          time = no_time;
        } else if (sub(q, p0).length_squared() < radius * radius) {
          time = 0.0f;
        } else {
          // Takes the radius off the distance to the plane and turns the rest into time. At speed
          // 2 and step 0.5 travel is 1; with the plane 0.75 away and radius 0.25, the time is
          // (0.75 - 0.25) / 1 * 0.5 = 0.25.
          const float travel = sub(p0, cp).length();
          time = travel > 0.0f ? (sub(q, p0).length() - radius) / travel * t->step : 0.0f;
        }
      }
      if (time < best) {
        best = time;
        best_record = t;
        best_contact = *c;
        // The copy outlives the list, which is freed below, so its link must not be kept.
        best_contact.next = nullptr;
      }
    }
    float time = 0.0f;
    closest_points_pair_t hit{};
    bool on_path = false;
    if (capsule_sweep_first_hit(r.start, r.end, cluster->remaining, r.start.radius, r.candidates, time, hit, on_path,
                                false)) {
      t->corrected = 1;
      // Gathered from every record's sweep hit, including those that are not the earliest.
      on_path_any = on_path_any || on_path;
      if (time < best) {
        best = time;
        best_record = t;
        best_contact = hit;
      }
    }
    free_contacts(contacts);
  }
  // Without a contact this is the whole remaining time, and the record is null.
  cluster->step = best;
  cluster->first_contact_record = best_record;
  cluster->hit = best_record != nullptr ? 1u : 0u;
  cluster->first_contact_point = best_contact.triangle_point;
  cluster->first_contact_normal = best_contact.face_normal;
  cluster->keep_short_steps = on_path_any ? 1 : 0;
}

// Stands for the capsule by its two end points, each swept as a segment; skip_first_end leaves out
// the a end. Each end can give one hit from the segment test and one from the moving bodies, and
// the smallest fraction wins, scaled by span into a time. When it returns false the output
// arguments are left as they were.
bool capsule_sweep_first_hit(const motion_capsule& start, const motion_capsule& end, float span, float radius,
                             local_collision_primitive* candidates, float& out_time, closest_points_pair_t& out_contact,
                             bool& out_on_path, bool skip_first_end) {
  struct result {
    bool valid;
    float t;
    vector3d point, normal;
    float distance;
    bool on_path;
  } results[4] = {};
  for (int end_index = skip_first_end ? 1 : 0; end_index < 2; ++end_index) {
    const vector3d from = end_index == 0 ? start.a : start.b;
    const vector3d to = end_index == 0 ? end.a : end.b;
    const vector3d motion = sub(to, from);
    vector3d direction = motion;
    direction.normalize();
    // The segment reaches one radius past the motion, so that a surface the rounded end would
    // touch is met by the centre line.
    const vector3d extended = add(to, scale(direction, radius));
    const float length = sub(extended, from).length() - radius;
    const float path_squared = motion.length_squared();
    auto take = [&](result& out, const vector3d& point, const vector3d& normal, float d) {
      if (std::fabs(length) <= 0.0001f) return;
      out.valid = true;
      // For a motion of 2 and radius 0.5, a hit 1.5 along gives (1.5 - 0.5) / 2 = 0.5. A hit
      // closer than the radius is clamped to 0, meaning contact at the start.
      out.t = std::max(0.0f, (d - radius) / length);
      out.point = point;
      out.normal = normal;
      out.distance = d;
      // True when the hit lies within the motion itself, not in the added radius: with a motion of
      // 2, a hit at 1.5 is on the path and one at 2.2 is not.
      out.on_path = d * d - 1e-8f <= path_squared;
    };
    local_collision_segment segment{};
    segment.start = from;
    segment.end = extended;
    float d = 0.0f;
    if (local_collision_test_segment(candidates, segment, false, &d))
      take(results[2 * end_index], segment.hit_point, segment.hit_normal, d);
    if (radius > 0.0f) {
      local_collision_segment moving{};
      moving.start = from;
      moving.end = extended;
      if (sweep_moving_candidates(moving, radius, candidates))
        take(results[2 * end_index + 1], moving.hit_point, moving.hit_normal, sub(moving.hit_point, from).length());
    }
  }
  const result* best = nullptr;
  for (const result& r : results)
    if (r.valid && r.t >= 0.0f && r.t < no_time && (best == nullptr || r.t < best->t)) best = &r;
  if (best == nullptr) return false;
  out_time = best->t * span;
  out_contact = closest_points_pair_t{};
  out_contact.axis_point = out_contact.triangle_point = best->point;
  out_contact.push_direction = out_contact.face_normal = best->normal;
  // This is the distance travelled from the sweep's start, not the gap between axis and surface
  // that trajectory_resolve_contacts reads from the same field.
  out_contact.distance_squared = best->distance * best->distance;
  out_on_path = best->on_path;
  return true;
}

// Keeps the hit nearest the segment's start, and writes to the segment only when there is one.
// Candidates without a trajectory record are skipped.
bool sweep_moving_candidates(local_collision_segment& segment, float radius, local_collision_primitive* candidates) {
  const float length = sub(segment.end, segment.start).length();
  float best = no_time;
  local_collision_segment found{};
  for (local_collision_primitive* p = candidates; p != nullptr; p = p->next) {
    trajectory_record* moving = trajectory_of(p);
    if (moving == nullptr) continue;
    // Each body is tested on a copy, so one body's hit does not alter the input of the next test.
    local_collision_segment s = segment;
    if (!sweep_segment_against_moving_body(moving, entity_of(p), s, radius)) continue;
    const float f = length <= 0.0001f ? 0.0f : sub(s.hit_point, segment.start).length() / length;
    if (f < best) {
      best = f;
      found = s;
    }
  }
  if (best == no_time) return false;
  segment.hit_point = found.hit_point;
  segment.hit_normal = found.hit_normal;
  segment.hit_object = found.hit_object;
  segment.hit = 1;
  return true;
}

// Holds the body at its start transform and gives the segment the relative motion instead. Only
// the body's translation enters; a turn during the step does not.
bool sweep_segment_against_moving_body(trajectory_record* moving, entity_base* e, local_collision_segment& segment,
                                       float radius) {
  // The relative motion: the segment's end moved back by the body's own
  // displacement, then reaching r further.
  const vector3d displacement = sub(position(moving->end_transform), position(moving->start_transform));
  const vector3d start = segment.start;
  vector3d end = sub(segment.end, displacement);
  vector3d direction = sub(end, start);
  direction.normalize();
  end = add(end, scale(direction, radius));
  vector3d point, normal;
  bool hit = false;
  motion_capsule a;
  if (moving_start_capsule(moving, a)) {
    if (segment_misses_capsule_box(start, end, a)) return false;
    hit = segment_capsule_surface_hit(start, end, a.a, a.b, a.radius, point, normal);
  } else if (e != nullptr && e->get_colgeom() != nullptr) {
    matrix4x4 at = moving->start_transform;
    hit = colgeom_segment_test(start, end, e, at, point, normal);
  }
  if (!hit) return false;
  const float length = sub(end, start).length();
  const float f = length <= 0.0001f ? 0.0f : sub(point, start).length() / length;
  // Carries the hit back to the world by the share of the displacement made by then. If the body
  // moves -1 on x and the relative segment runs from 0 to 4.5, a hit at 2.25 has f = 0.5 and lands
  // at 1.75.
  segment.hit_point = add(point, scale(displacement, f));
  segment.hit_normal = normal;
  segment.hit_object = e;
  segment.hit = 1;
  return true;
}

// ---- the response ----

void trajectory_respond_to_contact(trajectory_record* t, const closest_points_pair_t& c, bool& immovable) {
  const local_collision_primitive* p = primitive_of(c);
  trajectory_record* o = trajectory_of(p);
  entity_base* other_entity = entity_of(p);
  if (other_entity == nullptr && o != nullptr) other_entity = o->entity;
  const vector3d other_velocity = o != nullptr ? o->velocity : vector3d(0, 0, 0);
  // A body with no record ranks as fixed, so a mover of lower class yields to it.
  const uint32_t other_class = o != nullptr ? o->priority : trajectory_class_fixed;
  const uint32_t own_class = t->priority;
  float m1 = 1.0f, m2 = 1.0f;
  immovable = false;
  if (other_class < own_class) {
    m1 = trajectory_immovable_mass;
    immovable = true;
  }
  if (own_class < other_class) m2 = trajectory_immovable_mass;
  vector3d v1, v2;
  trajectory_contact_impulse(t->velocity, other_velocity, m1, m2, c.face_normal, restitution, v1, v2);
  // When neither side can yield, sideways motion is dropped and the vertical speed is turned
  // downwards: (3, 2, 0) becomes (0, -2, 0).
  if (own_class >= trajectory_class_fixed && other_class >= trajectory_class_fixed) {
    v1 = vector3d(0, -std::fabs(v1.y), 0);
    v2 = vector3d(0, -std::fabs(v2.y), 0);
  }
  t->velocity = v1;
  set_position(t->end_transform, add(position(t->start_transform), scale(v1, t->step)));
  // The yielding body takes a class just below the one that pushed it, passing the resistance
  // along. A class 1 body pushed by class 4 becomes 3, so it then outranks a class 2 neighbour but
  // still yields to the first.
  if (own_class < other_class) t->priority = other_class - 1;
  if (o != nullptr) {
    trajectory_set_velocity(o, v2);
    o->corrected = 1;
    if (other_class < own_class) o->priority = own_class - 1;
  } else if (other_entity != nullptr && interface_table_has_physical(other_entity)) {
    phys_interface_hooks().set_velocity(other_entity, v2);
  }
}

namespace {

void tell_entity(entity_base* e, uint32_t mover, const vector3d& point, const vector3d& normal) {
  if ((e->flags2 & flags2_collision_events) == 0) return;
  if (!event_has_callbacks(e->handle, string_hash("COLLIDE_ENTITY").value)) {
    // Clearing the flag lets later contacts stop at the first test. The entity hears of no more
    // contacts until the flag is set again.
    e->flags2 &= ~flags2_collision_events;
    return;
  }
  entity_collision_event ev;
  ev.set(mover, point, normal);
  e->raise_event_object(&ev);
}

}  // namespace

// Applies every contact's response, then moves the record once by a combined push. An empty list
// changes nothing, and the list is not freed here.
void trajectory_resolve_contacts(trajectory_record* t, closest_points_pair_t* contacts, const motion_capsule& capsule) {
  float positive[3] = {-no_time, -no_time, -no_time};
  float negative[3] = {no_time, no_time, no_time};
  float deepest_depth = -no_time;
  const closest_points_pair_t* deepest = nullptr;
  for (closest_points_pair_t* c = contacts; c != nullptr; c = c->next) {
    bool immovable = false;
    trajectory_respond_to_contact(t, *c, immovable);
    if (intraframe_collision_normal_t* n = intraframe_collision_normal_alloc()) {
      const trajectory_record* o = trajectory_of(primitive_of(*c));
      n->normal = c->face_normal;
      // Read after the response, so this is the other body's velocity with the impulse already
      // applied.
      n->other_velocity = o != nullptr ? o->velocity : vector3d(0, 0, 0);
      n->next = t->normals;
      t->normals = n;
    }
    // The clamp keeps a slightly negative square from giving NaN, which would fail the comparison
    // below and could leave deepest null.
    const float depth = capsule.radius - std::sqrt(std::max(c->distance_squared, 0.0f));
    if (depth > deepest_depth) {
      deepest_depth = depth;
      deepest = c;
    }
    // A body that outranks the other is not pushed out of it, but the contact can still be the
    // deepest one reported.
    if (immovable) continue;
    const float push[3] = {c->face_normal.x * depth, c->face_normal.y * depth, c->face_normal.z * depth};
    for (int k = 0; k < 3; ++k) {
      if (push[k] >= 0.0f)
        positive[k] = std::max(positive[k], push[k]);
      else
        negative[k] = std::min(negative[k], push[k]);
    }
  }
  if (contacts == nullptr) return;
  t->corrected = 1;
  // Each axis uses only the strongest push each way, so several contacts with one wall do not add
  // up. Pushes of 0.1, 0.3 and -0.2 give 0.31 - 0.21 = 0.1. The extra 0.01 clears the surface, and
  // is left out where there is no push.
  float delta[3];
  for (int k = 0; k < 3; ++k)
    delta[k] = (positive[k] > 0.0f ? positive[k] + 0.01f : 0.0f) + (negative[k] < 0.0f ? negative[k] - 0.01f : 0.0f);
  const vector3d d(delta[0], delta[1], delta[2]);
  // Both transforms get the same shift, so the step's displacement still matches the velocity.
  set_position(t->start_transform, add(position(t->start_transform), d));
  set_position(t->end_transform, add(position(t->end_transform), d));

  // Only the deepest contact is reported, however many were resolved. A touched member of a
  // conglom passes the same event to its owner as well.
  entity_base* touched = entity_of(primitive_of(*deepest));
  const uint32_t mover = t->entity != nullptr ? t->entity->handle : 0;
  if (touched != nullptr) {
    tell_entity(touched, mover, deepest->triangle_point, deepest->face_normal);
    if (touched->is_member())
      if (entity_base* owner = touched->get_conglom_owner()) tell_entity(owner, mover, deepest->triangle_point,
                                                                         deepest->face_normal);
    if (entity_physics_flag_test(touched) && touched->is_entity())
      phys_notice_touched_entity(static_cast<entity*>(touched), trajectory_query_slot);
  }
  // The mover's own side is recorded even when the contact has no entity, with handle 0 in its
  // place.
  if (t->entity != nullptr && interface_table_has_physical(t->entity))
    phys_interface_hooks().record_collision(t->entity, deepest->face_normal, deepest->triangle_point,
                                         touched != nullptr ? touched->handle : 0);
}
