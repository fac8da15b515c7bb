/*
 * Serves computed variables through a per-frame cache and answers two geometric questions: how
 * near a surface lies and how a surface frame is turned. Each cached getter turns an index into a
 * slot, computes the value on the first read and repeats it afterwards, so a value holds until
 * als_variable_cache_clear. nearest_surface_distance keeps no state of its own and puts its query
 * to the game source for the listed objects.
 */
#include "anim/jobs/animation_runtime_services.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "anim/als/computed/als_computed_variables.h"

// Zeroing the set bytes is what makes the next read compute again. A cache on the stack starts
// with undefined bytes, so it needs this before its first read.
void als_variable_cache_clear(als_variable_cache* cache) { *cache = als_variable_cache{}; }

float vector_component(const vector3d& v, uint32_t selector) {
  switch (selector) {
    case 0:
      return v.x;
    case 1:
      return v.y;
    case 2:
      return v.z;
    case 3:
    case 4:
    case 5: {
      // v is const, so a copy is normalized.
      vector3d u = v;
      u.normalize();
      return selector == 3 ? u.x : selector == 4 ? u.y : u.z;
    }
    case 6:
      return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    case 7:
      return v.x * v.x + v.y * v.y + v.z * v.z;
    case 8:
      return std::sqrt(v.x * v.x + v.z * v.z);
    case 9:
      return v.x * v.x + v.z * v.z;
    case 10:
      return std::fabs(v.y);
    default:
      return 0.0f;
  }
}

float als_computed_float_value(als_variable_cache* cache, als::animation_logic_system* system,
                               als::state_machine* machine, uint32_t index) {
  // The subtraction is unsigned, so one comparison rejects both sides: index 160 wraps to
  // 4294967295 and index 255 gives 94, the first slot past the end.
  uint32_t slot = index - als_first_computed_float;
  if (slot >= als_computed_float_count) return 0.0f;
  if (!cache->float_set[slot]) {
    cache->floats[slot] = als::compute_float_variable(system, machine, index);
    cache->float_set[slot] = 1;
  }
  return cache->floats[slot];
}

void als_computed_vector_value(als_variable_cache* cache, vector3d* out, als::animation_logic_system* system,
                               als::state_machine* machine, uint32_t index) {
  uint32_t slot = index - als_first_computed_vector;
  if (slot >= als_computed_vector_count) {
    *out = vector3d(0, 0, 0);
    return;
  }
  if (!cache->vector_set[slot]) {
    // Starting from zero means a computer that writes nothing leaves a zero vector in the cache.
    vector3d v(0, 0, 0);
    als::compute_vector_variable(system, machine, index, &v);
    cache->vectors[slot] = v;
    cache->vector_set[slot] = 1;
  }
  *out = cache->vectors[slot];
}

float als_computed_vector_component(als_variable_cache* cache, als::animation_logic_system* system,
                                    als::state_machine* machine, uint32_t index, uint32_t selector) {
  vector3d v;
  // The whole vector is cached, so reading x, y and z of one variable computes it once.
  als_computed_vector_value(cache, &v, system, machine, index);
  return vector_component(v, selector);
}

void als_computed_hash_value(als_variable_cache* cache, string_hash* out, als::animation_logic_system* system,
                             als::state_machine* machine, uint32_t index) {
  uint32_t slot = index - als_first_computed_hash;
  if (slot >= als_computed_hash_count) {
    *out = string_hash(0u);
    return;
  }
  if (!cache->hash_set[slot]) {
    cache->hashes[slot] = string_hash(als::compute_hash_variable(system, machine, index));
    cache->hash_set[slot] = 1;
  }
  *out = cache->hashes[slot];
}

float nearest_surface_distance(const collision_object_list* list, const vector3d& p, vector3d* closest) {
  const float largest = std::numeric_limits<float>::max();
  float best = largest;
  surface_query query{p, vector3d(p.x, p.y - 0.005f, p.z), 5.0f};
  for (const collision_object_list* node = list; node; node = node->next) {
    if (!node->object) continue;
    surface_hit hit{};
    // The hit is fresh for each object, so nothing carries over from the one before.
    if (!als_game_source().closest_point(node->object, &query, &hit)) continue;
    // A point behind the surface does not count as near it.
    float side = (p.x - hit.point.x) * hit.normal.x + (p.y - hit.point.y) * hit.normal.y +
                 (p.z - hit.point.z) * hit.normal.z;
    // The small tolerance admits a point lying on the surface. Written as a negated less-than, the
    // test also drops a NaN distance and keeps the earlier of two equal ones.
    if (side < -0.0001f || !(hit.distance_squared < best)) continue;
    best = hit.distance_squared;
    if (closest) *closest = hit.point;
  }
  // Squares are compared and the root is taken once. The largest float is returned unrooted, so a
  // caller can test for it exactly.
  return best == largest ? largest : std::sqrt(best);
}

matrix4x4& crawl_surface_frame::get_orientation(matrix4x4& out) const {
  out.set_identity();
  out.set_from_facing_up(forward, up, vector3d(0, 0, 0));
  return out;
}
