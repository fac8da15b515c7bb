/*
 * Works out headings, blends, name matches, clamped directions, grid hashes and a locked interface
 * lookup for callers elsewhere. Apart from that lookup, which takes the table's lock, the routines
 * keep no state and work on their arguments alone. The three direction clamps share one helper
 * that differs only in which component is held. A position lookup rounds the point to the grid,
 * hashes it to a bucket, then walks that bucket's chain comparing real distances.
 */
#include "anim/mocomp/mocomp_math.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"

float signed_angle_degrees(const vector3d& forward, const vector3d& right, const vector3d& direction) {
  float angle = fast_atan2(vector3d_dot(right, direction), vector3d_dot(direction, forward));
  // Negative angles go to the positive turn first, so -180 degrees comes out as 180; -90 becomes
  // 270 here and returns to -90 below.
  if (angle < 0.0f) angle = two_pi - std::fmod(-angle, two_pi);
  float degrees = angle * degrees_per_radian;
  if (degrees > 180.0f) degrees -= 360.0f;
  return degrees;
}

float ranged_blend(const ranged_blend_range& r, float x) {
  float t;
  // Taking the step case first keeps the division below from meeting a zero range.
  if (r.low >= r.high) {
    t = x > r.low ? 1.0f : 0.0f;
  } else {
    t = (x - r.low) / (r.high - r.low);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
  }
  // With centre 10, spread 2, low 0 and high 4, an x of 1 gives t 0.25 and the result 9.
  return (r.centre - r.spread) * (1.0f - t) + (r.centre + r.spread) * t;
}

float counter_fraction(int32_t value, int32_t minimum, int32_t maximum) {
  const int32_t range = maximum - minimum;
  if (range <= 0) return 0.0f;
  // The fraction is not clamped: 15 in a range of 10 to 14 gives 1.25.
  return static_cast<float>(value - minimum) / static_cast<float>(range);
}

bool name_key_equal(const hashed_name& a, const hashed_name& b) {
  uint32_t wa[8], wb[8];
  std::memcpy(wa, &a, sizeof(wa));
  std::memcpy(wb, &b, sizeof(wb));
  for (int i = 0; i < 8; ++i)
    if (wa[i] != wb[i]) return false;
  return true;
}

bool name_key_differs(const hashed_name& a, const hashed_name& b) { return !name_key_equal(a, b); }

void* find_name_key(void* const* objects, uint32_t count, const hashed_name& key) {
  if (!objects) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // Empty slots are skipped but still count towards count.
    if (!objects[i]) continue;
    hashed_name stored;
    std::memcpy(&stored, static_cast<const uint8_t*>(objects[i]) + 8, sizeof(stored));
    if (name_key_equal(stored, key)) return objects[i];
  }
  return nullptr;
}

bool matrix4x4_equal(const matrix4x4& a, const matrix4x4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m[r][c] != b.m[r][c]) return false;
  return true;
}

namespace {

// The clamp of component `held` of v; `a` and `b` are the other two.
bool clamp_component(const float* limits, float& held, float& a, float& b) {
  const float low = limits[0];
  const float high = limits[1];
  bool clamped = false;
  if (held < low) {
    held = low;
    clamped = true;
  } else if (held > high) {
    held = high;
    clamped = true;
  }
  // A vector already within its limits can still be rescaled below; the result reports only the
  // clamp. Holding 0.8 to at most 0.5 beside 0.6 and 0 scales the 0.6 to about 0.866.
  const float length_squared = held * held + a * a + b * b;
  if (length_squared > 0.9999f && length_squared < 1.0001f) return clamped;
  const float q = a * a + b * b;
  if (q > 0.0001f) {
    // A component past 1 (limits wider than a unit vector allows) leaves
    // nothing for the other two rather than a NaN.
    const float rest = 1.0f - held * held;
    const float scale = std::sqrt((rest > 0.0f ? rest : 0.0f) / q);
    a *= scale;
    b *= scale;
  } else {
    held = held < 0.0f ? -1.0f : 1.0f;
    a = 0.0f;
    b = 0.0f;
  }
  return clamped;
}

}  // namespace

bool clamp_direction_x(const float* limits, vector3d& v) { return clamp_component(limits, v.x, v.y, v.z); }
bool clamp_direction_y(const float* limits, vector3d& v) { return clamp_component(limits + 2, v.y, v.x, v.z); }
bool clamp_direction_z(const float* limits, vector3d& v) { return clamp_component(limits + 4, v.z, v.x, v.y); }

namespace {

// Nearer whole number, the lower one on a tie.
int32_t grid_round(float v) {
  const float scaled = v * fixed_position_grid_scale;
  // Floor rounds towards minus infinity, so ties go down on both sides of zero: 0.25 gives 2 and
  // -0.25 gives -3.
  const float low = std::floor(scaled);
  return static_cast<int32_t>(scaled - low > 0.5f ? low + 1.0f : low);
}

}  // namespace

uint32_t fixed_position_hash_index(const vector3d& p, uint32_t bucket_count) {
  const uint32_t rx = static_cast<uint32_t>(grid_round(p.x));
  const uint32_t ry = static_cast<uint32_t>(grid_round(p.y));
  const uint32_t rz = static_cast<uint32_t>(grid_round(p.z));
  // Unsigned arithmetic lets negative coordinates and large products wrap. Grid point (1, 0, 1)
  // sums to 1348818, which is bucket 1234 of 2048.
  return (rz * 1348817u + ry * 75331u + rx) & (bucket_count - 1u);
}

fixed_position_entry* fixed_position_hash_find(fixed_position_entry* const* buckets, const vector3d& point) {
  if (!buckets) return nullptr;
  const uint32_t index = fixed_position_hash_index(point, fixed_position_hash_buckets);
  if (index >= fixed_position_hash_buckets) {
    debug_printf("hash_index out of range in tlFixedHash::compute_hash");
    return nullptr;
  }
  for (fixed_position_entry* e = buckets[index]; e; e = e->next) {
    const float dx = e->x - point.x, dy = e->y - point.y, dz = e->z - point.z;
    // The tolerance is about 0.0001 in distance, far below the grid spacing, so callers must pass
    // the grid point itself: x 0.104 shares the bucket of 0.1 but does not match it.
    if (dx * dx + dy * dy + dz * dz < 9.999999e-9f) return e;
  }
  return nullptr;
}

generic_interface* get_physical_interface_locked(const entity_base* entity) {
  if (!entity || !entity->interfaces) return nullptr;
  entity_interface_table* table = entity->interfaces;
  // The guard lasts until the return, so the lock covers the search but not later use of the
  // result.
  recursive_lock_guard guard(&table->lock);
  return interface_table_get(table, interface_type_physical);
}
