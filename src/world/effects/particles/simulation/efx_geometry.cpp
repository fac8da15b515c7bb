/*
 * Turns an element's raw spawn fields and an index r into a particle's starting point, orientation
 * and velocity, and decides whether spheres and segments can be skipped for a view. Every draw is
 * a table read at r plus a fixed number, so no generator state advances and repeating a call with
 * the same inputs gives the same particle. efx_particle_frame joins the spawn steps: origin, then
 * shape offset, then a basis whose z follows that offset. Matrices hold their axes in rows 0 to 2
 * and their position in row 3, and vectors multiply from the left.
 */
#include "world/effects/particles/simulation/efx_geometry.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_state.h"

namespace {



// The spawn fields sit in the element's unnamed bytes; read them by offset.
float element_float(const FxElement& element, uint32_t offset) {
  float value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&element) + offset, 4);
  return value;
}

// The index is a u32 so a large emission index wraps instead of overflowing;
// it is kept in the table's 479 entries plus the 39 read-ahead ones.
float rnd(uint32_t index) { return efx_random_table[index % efx_random_table_size]; }

// The float at offset is the base and the next one the width of the range: base 2, range 3 and a
// draw of 0.5 give 3.5. A negative range runs below the base.
float ranged(const FxElement& element, uint32_t offset, uint32_t index) {
  return element_float(element, offset) + rnd(index) * element_float(element, offset + 4);
}

float spawn_radius(const FxElement& element, uint32_t r) { return ranged(element, 0x50, r + 11); }

// Row 3 is not read, so this turns a direction without moving it. The axes are not normalised
// first, so a scaled frame scales the result too.
vector4 in_axes(const matrix4x4& m, float x, float y, float z) {
  return vector4(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0], x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1],
                 x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2], 0.0f);
}

vector4 cross(const vector4& a, const vector4& b) {
  return vector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// A zero vector comes back as zero instead of dividing by 0; efx_particle_frame relies on that to
// notice a missing offset.
vector4 unit(const vector4& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) return vector4(0.0f, 0.0f, 0.0f, 0.0f);
  return vector4(v.x / length, v.y / length, v.z / length, 0.0f);
}

void set_row(matrix4x4& m, int row, const vector4& v, float w) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
  m.m[row][3] = w;
}

bool outside_some_plane(const efx_view& view, float x, float y, float z, float radius) {
  return efx_sphere_outside_planes(view, x, y, z, radius);
}

// The hook is read once into a local, so the null test and the call use the same pointer. With no
// hook installed nothing counts as hidden.
bool occluded(float x, float y, float z, float radius) {
  const efx_occlusion_test_fn test = efx_render_data().occlusion_test;
  if (!test) return false;
  float sphere[4] = {x, y, z, radius};
  return test(sphere);
}

}  // namespace

void efx_spawn_origin(const matrix4x4& frame, const FxElement& element, uint32_t r, vector4& out) {
  // Each axis has its own base and range pair, 8 bytes apart, and its own table entry, so the
  // three draws are separate.
  float ox = ranged(element, 0x38, r + 6);
  float oy = ranged(element, 0x40, r + 7);
  float oz = ranged(element, 0x48, r + 8);
  vector4 offset = (element.flags & fx_element_flags::origin_in_frame_axes) ? in_axes(frame, ox, oy, oz)
                                                                             : vector4(ox, oy, oz, 0.0f);
  out = vector4(frame.m[3][0] + offset.x, frame.m[3][1] + offset.y, frame.m[3][2] + offset.z, 1.0f);
}

void efx_random_direction(vector4& out, uint32_t r) {
  // A z spread evenly over -1 to 1 with an even angle covers the sphere evenly, since bands of
  // equal height have equal area. A draw of 0.75 gives z = 0.5 and rho = sqrt(0.75), about 0.866.
  float z = 2.0f * rnd(r + 10) - 1.0f;
  // The clamp keeps a negative number out of the square root, which would give NaN.
  float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  float a = two_pi * rnd(r + 9);
  out = vector4(rho * std::cos(a), rho * std::sin(a), z, 0.0f);
}

// Adds to what offset already holds, so a caller that wants the shape's part alone must pass
// zeros, as efx_particle_frame does.
void efx_spawn_offset(const matrix4x4& frame, const FxElement& element, uint32_t r, vector4& offset) {
  uint32_t shape = element.flags & fx_element_flags::spawn_shape_mask;
  if (shape == 0) return;
  float radius = spawn_radius(element, r);
  // The mask has two bits and just 0x10 is the sphere; 0x20 and 0x30 both go on to the cylinder.
  if (shape == fx_element_flags::spawn_shape_sphere) {
    vector4 d;
    efx_random_direction(d, r);
    offset.x += d.x * radius;
    offset.y += d.y * radius;
    offset.z += d.z * radius;
    return;
  }
  // Cylinder about the frame's y axis.
  float a = two_pi * rnd(r + 9);
  float height = ranged(element, 0x58, r + 10);
  // Angle 0 lies on the frame's z axis and a quarter turn on its x axis: radius 2 there gives (2,
  // height, 0) in the frame's axes.
  vector4 d = in_axes(frame, radius * std::sin(a), height, radius * std::cos(a));
  offset.x += d.x;
  offset.y += d.y;
  offset.z += d.z;
}

void efx_particle_frame(const FxElement& element, const matrix4x4& frame, const matrix4x4*, uint32_t r,
                        matrix4x4& out) {
  vector4 p;
  efx_spawn_origin(frame, element, r, p);
  vector4 d(0.0f, 0.0f, 0.0f, 0.0f);
  efx_spawn_offset(frame, element, r, d);
  // The direction comes from the shape's offset alone; the origin offset moves the particle but
  // does not turn it.
  vector4 z = unit(d);
  // Without this fallback a particle with no shape or a radius of 0 would get a zero z axis, and
  // the other axes could not be built on it.
  if (z.x == 0.0f && z.y == 0.0f && z.z == 0.0f) z = vector4(0.0f, 0.0f, 1.0f, 0.0f);
  vector4 x, y;
  if ((element.flags & fx_element_flags::spawn_shape_mask) == fx_element_flags::spawn_shape_sphere) {
    efx_basis_from_direction(z, x, y);
  } else {
    // Within about 2.6 degrees of the world y axis the cross product with y would be close to
    // zero, so x stands in as the up vector. For z = (0, 0, 1) this branch gives x = (1, 0, 0) and
    // y = (0, 1, 0).
    vector4 up = std::fabs(z.y) >= 0.999f ? vector4(1.0f, 0.0f, 0.0f, 0.0f) : vector4(0.0f, 1.0f, 0.0f, 0.0f);
    x = unit(cross(up, z));
    // z and x are perpendicular unit vectors, so y needs no normalising.
    y = cross(z, x);
  }
  set_row(out, 0, x, 0.0f);
  set_row(out, 1, y, 0.0f);
  set_row(out, 2, z, 0.0f);
  set_row(out, 3, vector4(p.x + d.x, p.y + d.y, p.z + d.z, 0.0f), 1.0f);
}

void efx_velocity_at(const FxElement& element, uint32_t r, float life, float age, const matrix4x4& frame,
                     const vector4& base, vector4& out) {
  // The base is written first, so an element without velocity flags or samples returns it
  // unchanged, w included.
  out = vector4(base.x, base.y, base.z, base.w);
  uint32_t blocks = element.flags & (fx_element_flags::frame_space_velocity | fx_element_flags::world_space_velocity);
  if (!blocks || !element.velocity_samples) return;
  // A definition's interval count is at least 1 once loaded; a zero here
  // would read past the samples, so it counts as 1.
  int n = element.velocity_interval_count ? element.velocity_interval_count : 1;
  // f is the position on the curve in intervals: 4 intervals, life 1000 and age 300 give 1.2, so i
  // = 1 and phi = 0.2.
  float f = life > 0.0f ? (age / life) * n : 0.0f;
  // Written as a negated test so that NaN becomes 0 as well as a negative age.
  if (!(f > 0.0f)) f = 0.0f;
  // Ages past the life hold the last sample. There i = n and phi = 0, so n intervals need n + 1
  // samples and sample n + 1 is not touched.
  if (f > n) f = static_cast<float>(n);
  int i = static_cast<int>(std::floor(f));
  float phi = f - i;
  const float* samples = static_cast<const float*>(element.velocity_samples);
  // A sample is 24 floats: the frame-space block at 0 and the world-space block at 12, each
  // starting with three bases and then three ranges. The factor n turns a sample into units per
  // millisecond and 1000 into units per second, so a steady sample of 1 over 4 intervals gives
  // 4000.
  auto block_velocity = [&](int block, float* v) {
    for (int c = 0; c < 3; ++c) {
      const float* s0 = samples + i * 24 + block * 12;
      // Both samples and both blocks use the same draws r + c, so one particle keeps its place in
      // the range and its curve does not jump at a sample.
      float value = n * (1.0f - phi) * (s0[c] + rnd(r + c) * s0[3 + c]);
      if (phi > 0.0f) {
        const float* s1 = s0 + 24;
        value += n * phi * (s1[c] + rnd(r + c) * s1[3 + c]);
      }
      v[c] = 1000.0f * value;
    }
  };
  float v[3];
  if (element.flags & fx_element_flags::frame_space_velocity) {
    block_velocity(0, v);
    vector4 w = in_axes(frame, v[0], v[1], v[2]);
    out.x += w.x;
    out.y += w.y;
    out.z += w.z;
  }
  if (element.flags & fx_element_flags::world_space_velocity) {
    block_velocity(1, v);
    out.x += v[0];
    out.y += v[1];
    out.z += v[2];
  }
}


bool efx_view_sphere_culled(const efx_view& view, int, const float* sphere, bool use_occlusion) {
  if (!view.valid) return false;
  // The hook runs before the planes, so it is also called for spheres that the planes would
  // reject.
  if (use_occlusion && occluded(sphere[0], sphere[1], sphere[2], sphere[3])) return true;
  if (view.plane_count == 0) return false;
  return outside_some_plane(view, sphere[0], sphere[1], sphere[2], sphere[3]);
}

bool efx_view_sphere_at_culled(const efx_view& view, int plane_count, const vector4& centre, float radius,
                               bool use_occlusion) {
  float sphere[4] = {centre.x, centre.y, centre.z, radius};
  return efx_view_sphere_culled(view, plane_count, sphere, use_occlusion);
}

bool efx_view_segment_culled(const efx_view& view, const vector4& c1, bool use_occlusion, const vector4& c2,
                             float radius) {
  if (!view.valid) return false;
  // The second call to the hook is made only when the first end is hidden.
  if (use_occlusion && occluded(c1.x, c1.y, c1.z, radius) && occluded(c2.x, c2.y, c2.z, radius)) return true;
  if (view.plane_count == 0) return false;
  return outside_some_plane(view, c1.x, c1.y, c1.z, radius) && outside_some_plane(view, c2.x, c2.y, c2.z, radius);
}

// Takes axis k and removes its part along v, which is v_k * v only when v has unit length. The
// smallest component of a unit vector is at most about 0.577, so what remains cannot vanish. For v
// = (0.6, 0, 0.8), k is 1 and the result is (0, 1, 0).
void efx_perpendicular(const vector4& v, vector4& out) {
  float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  int k = ay < ax ? 1 : 0;
  if (az < std::fmin(ax, ay)) k = 2;
  float vk = k == 0 ? v.x : (k == 1 ? v.y : v.z);
  vector4 w(-vk * v.x, -vk * v.y, -vk * v.z, 0.0f);
  (k == 0 ? w.x : (k == 1 ? w.y : w.z)) += 1.0f;
  out = unit(w);
}

// y is written before v is read again, so y must not be the same object as v. For v = (0, 0, 1)
// this gives y = (1, 0, 0) and x = (0, 1, 0).
void efx_basis_from_direction(const vector4& v, vector4& x, vector4& y) {
  efx_perpendicular(v, y);
  x = cross(v, y);
}

void efx_basis_from_direction_flipped(const vector4& v, vector4& x, vector4& y) {
  efx_perpendicular(v, y);
  x = cross(y, v);
}

void efx_rotate_vector_degrees(vector4& out, const vector4& axis, const vector4& v, float degrees) {
  vector4 rows[3];
  rotation_about_axis(rows, axis, degrees * radians_per_degree);
  // v is copied and the result is built before out is assigned, so out may be the same vector as
  // v.
  float x = v.x, y = v.y, z = v.z;
  out = vector4(x * rows[0].x + y * rows[1].x + z * rows[2].x, x * rows[0].y + y * rows[1].y + z * rows[2].y,
                x * rows[0].z + y * rows[1].z + z * rows[2].z, 0.0f);
}
