// Small routines the animation runtime, the motion compensators and the
// game's states share: angles, blends, counters, name keys, the fixed
// position hash and a locked interface lookup. Their exact results are part
// of the game's behaviour: every step is a 32-bit float operation.
#pragma once

#include <cstdint>

#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/hashed_name.h"

class entity_base;
class generic_interface;

// The heading of direction measured from forward towards right, in degrees
// in (-180, 180]: 190 degrees comes back as -170, 180 stays 180.
float signed_angle_degrees(const vector3d& forward, const vector3d& right, const vector3d& direction);

// A value blended from centre - spread to centre + spread as x goes from low
// to high (clamped). With low >= high it is a step: the high end once x is
// past low.
struct ranged_blend_range {
  float centre;
  float spread;
  float low;
  float high;
};
float ranged_blend(const ranged_blend_range& range, float x);

// Where value lies in [minimum, maximum] as a fraction; 0 for an empty or
// inverted range.
float counter_fraction(int32_t value, int32_t minimum, int32_t maximum);

// Name keys compare in all 32 bytes (the eight words in order), not by their
// hash alone.
bool name_key_equal(const hashed_name& a, const hashed_name& b);
bool name_key_differs(const hashed_name& a, const hashed_name& b);
// The first of count objects whose name key (after the object's first two
// words) equals key; null when none.
void* find_name_key(void* const* objects, uint32_t count, const hashed_name& key);

// True when all sixteen floats are equal.
bool matrix4x4_equal(const matrix4x4& a, const matrix4x4& b);

// Holds one component of a unit direction inside its limits, given as six
// floats {x min, x max, y min, y max, z min, z max} (a joint's forward, up
// and side ranges): the component is clamped into its pair; unless the
// vector is still of unit length (its squared length strictly between
// 0.9999 and 1.0001) the other two are rescaled to make it so, and when they
// are (nearly) zero the clamped component becomes -1 or 1 by its sign and
// they 0. True when the component was outside its pair.
bool clamp_direction_x(const float* limits, vector3d& direction);
bool clamp_direction_y(const float* limits, vector3d& direction);
bool clamp_direction_z(const float* limits, vector3d& direction);

// A hash of grid points (spacing 0.1) in the layout of the surface field
// cache: one 32-byte entry per sampled point, chained per bucket and on a
// most-recently-used list. The cache itself (anim/ik/crawl/surface_field.h)
// keeps its own table of surface_distance_sample and its own lookup, so the
// game fills no table of these.
inline constexpr uint32_t fixed_position_hash_buckets = 2048;
inline constexpr float fixed_position_grid_scale = 10.0f;
struct fixed_position_entry {
  float x, y, z, w;  // the grid point; w 0
  float value;
  fixed_position_entry* next;  // in the bucket
  fixed_position_entry* newer;
  fixed_position_entry* older;
};
static_assert(sizeof(fixed_position_entry) == 32);

// Each coordinate in grid units rounded to the nearer whole number (the
// lower one on a tie), mixed as rz * 1348817 + ry * 75331 + rx and masked
// by bucket_count - 1 (a power of two).
uint32_t fixed_position_hash_index(const vector3d& point, uint32_t bucket_count);
// The first entry of the point's bucket within a squared distance of
// 9.999999e-9; null at the end of the chain. An index past the table is
// reported and finds nothing.
fixed_position_entry* fixed_position_hash_find(fixed_position_entry* const* buckets, const vector3d& point);

// The entity's physical interface, looked up under its interface table's
// lock; null without a table or without the interface.
generic_interface* get_physical_interface_locked(const entity_base* entity);
