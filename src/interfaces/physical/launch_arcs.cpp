/*
 * Turns wanted arcs into launch velocities with constant-gravity formulas, measures the rise and
 * range of a given velocity, and pushes a sphere clear of nearby collision geometry. The arc
 * functions keep no state and take gravity through one helper, so a multiplier m means the same in
 * each. The sphere part gathers primitives once, then tests and moves the sphere against that one
 * list.
 */
#include "interfaces/physical/launch_arcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"

namespace {

float gravity_of(float m) { return physical_interface::gravity_constant * m; }

}  // namespace

void calc_launch_vector(vector3d& out, const vector3d& start, const vector3d& target, float apex, float m) {
  const float g = gravity_of(m);
  // Negated so that a gravity that is not a number also ends here.
  if (!(g > 0.0f)) {
    out = vector3d(0, 0, 0);
    return;
  }
  // An apex below an end has no real arc through it: fly over the higher end.
  apex = std::max(apex, std::max(start.y, target.y));
  // With a as half of g, vy is sqrt(2 g rise), and t adds the fall from the apex to the climb. For
  // a target 10 across on the level, apex 5 and g 9.8: vy = 9.90, t = 1.01 + 1.01 = 2.02, speed
  // across 4.95.
  const float a = 0.5f * g;
  const float vy = std::sqrt((apex - start.y) * 4.0f * a);
  const float t = std::sqrt((apex - target.y) / a) + vy / (2.0f * a);
  // A flight this short (or not a number) would divide the way across into
  // a huge or undefined speed: no launch at all.
  if (!(t > 0.0001f)) {
    out = vector3d(0, 0, 0);
    return;
  }
  out = vector3d((target.x - start.x) / t, vy, (target.z - start.z) / t);
}

void calc_velocity_for_time(vector3d& out, const vector3d& start, const vector3d& target, float time, float m) {
  // Cleared before the inputs are read, so out must not be the same object as start or target.
  out = vector3d(0, 0, 0);
  if (time <= 0.0001f) return;
  out.x = (target.x - start.x) / time;
  out.z = (target.z - start.z) / time;
  out.y = (target.y - start.y) / time + 0.5f * gravity_of(m) * time;
}

float calc_arc_rise(const vector3d& velocity, float m) {
  const float g = gravity_of(m);
  if (!(g > 0.0f)) return 0.0f;
  const float t = velocity.y / g;
  if (!(t > 0.0f)) return 0.0f;
  return velocity.y * t - t * t * g * 0.5f;
}

float calc_arc_range(const vector3d& velocity, float m) {
  const float g = gravity_of(m);
  if (!(g > 0.0f)) return 0.0f;
  const float t = velocity.y / g;
  if (!(t > 0.0f)) return 0.0f;
  return std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) * t * 2.0f;
}

void calc_jump_arc(vector3d& out, const vector3d& direction, float height, float distance, float m,
                   const vector3d& gravity_direction, float drag_coefficient, float drop) {
  const float g = gravity_of(m);
  vector3d down = gravity_direction;
  down.normalize();
  // Takes out the part of direction along gravity, so that distance is measured square to it.
  vector3d f = v3_sub(direction, v3_scale(down, vector3d_dot(direction, down)));
  f.normalize();
  const float h = std::max(height, 0.0001f);
  float up = 0.0f, flight = 0.0f;
  if (g > 0.0f) {
    up = std::sqrt(2.0f * g * h);
    flight = 2.0f * up / g;
    // A landing 3 lower after a jump of height 1 at g 9.8 adds (8.85 - 4.43) / 9.8 = 0.45 s to a
    // flight of 0.90 s, so a distance of 4 needs 2.95 across instead of 4.43.
    if (drop < 0.0f) {
      const float extra = (std::sqrt(up * up + 2.0f * g * -drop) - up) / g;
      if (extra > 0.0f) flight += extra;
    }
  }
  const float s = std::fabs(flight) > 0.0001f ? distance / flight : 0.0f;
  const float k = 1.0f + std::sqrt(0.5f * drag_coefficient);
  out = v3_scale(v3_sub(v3_scale(f, s), v3_scale(down, up)), k);
}

float keep_sphere_gather_radius(float radius) { return std::min(3.0f * radius, local_collision_gather_radius_cap); }

bool keep_sphere_in_world(const vector3d& centre, float radius, vector3d& out, int32_t iterations) {
  primitive_list_t pool;
  local_collision_query query;
  local_collision_primitive* head = local_collision_query_sphere(
      pool, centre, keep_sphere_gather_radius(radius),
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
      local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test), query);
  out = centre;
  bool contact = false;
  // A push made in the last iteration is not tested again and counts as failure. With 0 iterations
  // nothing is tested and the result is true at centre.
  for (int32_t i = 0; i < iterations; ++i) {
    vector3d point, normal;
    local_collision_hit hit;
    std::memset(&hit, 0, sizeof(hit));
    contact = local_collision_test_sphere(head, out, radius, point, normal, &hit);
    if (!contact) break;
    vector3d away = v3_sub(out, point);
    const float dist = away.length();
    // With the centre exactly on the contact point there is no direction to take from it, so the
    // hit normal serves.
    if (dist > 0.0f) away = v3_scale(away, 1.0f / dist);
    else away = normal;
    out = v3_add(out, v3_scale(away, (radius - dist) + 0.01f));
  }
  local_collision_release(pool, &head);
  if (contact) {
    out = centre;
    return false;
  }
  return true;
}
