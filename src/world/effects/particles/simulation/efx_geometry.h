#pragma once
// The geometry emission, simulation and drawing share: where inside an
// element's spawn shape a particle lands, the per-particle frame, the
// velocity of a particle at an age, and the sphere and segment tests against
// a view. All are pure functions of their inputs, the element and
// efx_random_table, except the view tests, which read the occlusion hook.
// Random values come from the emission's index r at fixed offsets: r + 0..2
// velocity ranges, r + 6..8 origin ranges, r + 9 the angle about the shape's
// axis, r + 10 the sphere's z or the cylinder's height, r + 11 the radius.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"
#include "world/effects/particles/efx_state.h"

struct FxElement;

namespace fx_element_flags {
constexpr uint32_t origin_in_frame_axes = 0x00000002;
constexpr uint32_t spawn_shape_mask = 0x00000030;
constexpr uint32_t spawn_shape_sphere = 0x00000010;
constexpr uint32_t frame_space_velocity = 0x01000000;
constexpr uint32_t world_space_velocity = 0x02000000;
}  // namespace fx_element_flags

// The element's spawn origin: its origin offset (base + random range) in the
// frame's axes with flag 0x2, else world-aligned, plus the frame's position.
void efx_spawn_origin(const matrix4x4& frame, const FxElement& element, uint32_t r, vector4& out);
// Adds the spawn shape's offset: nothing, a point on a sphere of the spawn
// radius (world axes) or on a cylinder about the frame's y axis.
void efx_spawn_offset(const matrix4x4& frame, const FxElement& element, uint32_t r, vector4& offset);
// A unit direction uniform over the sphere, from entries r + 9 and r + 10.
void efx_random_direction(vector4& out, uint32_t r);
// The frame of element frame 0xC0: at the spawn point, z along the shape's
// offset ((0, 0, 1) when the offset is 0). The second frame is not read.
void efx_particle_frame(const FxElement& element, const matrix4x4& frame, const matrix4x4* second,
                        uint32_t r, matrix4x4& out);
// base + the element's velocity curve's rate at the age, in units per second.
void efx_velocity_at(const FxElement& element, uint32_t r, float life, float age, const matrix4x4& frame,
                     const vector4& base, vector4& out);

// The renderer's occlusion test for a sphere (x, y, z, radius); true means
// hidden. Set on the main thread before drawing; the particle job's bounds
// test reads the one the previous frame's drawing left.
// Kept in efx_render (efx_draw.h), beside the frame's depth texture.
typedef bool (*efx_occlusion_test_fn)(const float* sphere);
void efx_set_occlusion_test(efx_occlusion_test_fn test);

// True means culled. An invalid view culls nothing; a view with no planes
// culls only by occlusion; six planes are tested whenever it has any (the
// plane count argument is not read).
bool efx_view_sphere_culled(const efx_view& view, int plane_count, const float* sphere, bool use_occlusion);
// The sphere (x, y, z, radius) wholly outside one of the view's six planes.
// Inline: drawing tests every particle of a culled instance with it.
inline bool efx_sphere_outside_planes(const efx_view& view, float x, float y, float z, float radius) {
  for (int i = 0; i < 6; ++i) {
    const float* p = view.planes[i];
    if (p[0] * x + p[1] * y + p[2] * z - p[3] + radius < 0.0f) return true;
  }
  return false;
}
// efx_view_sphere_culled without the occlusion callback.
inline bool efx_view_sphere_culled_by_planes(const efx_view& view, const float* sphere) {
  return view.valid && view.plane_count != 0 &&
         efx_sphere_outside_planes(view, sphere[0], sphere[1], sphere[2], sphere[3]);
}
bool efx_view_sphere_at_culled(const efx_view& view, int plane_count, const vector4& centre, float radius,
                               bool use_occlusion);
// Culled when each end's sphere lies wholly outside some plane (not
// necessarily the same one), or with occlusion when both are hidden.
bool efx_view_segment_culled(const efx_view& view, const vector4& centre1, bool use_occlusion,
                             const vector4& centre2, float radius);

// A unit vector perpendicular to v, built from the axis of v's smallest
// component (x before y on a tie; z only when strictly smaller).
void efx_perpendicular(const vector4& v, vector4& out);
// y = perpendicular(v), x = v × y; the flipped form has x = y × v.
void efx_basis_from_direction(const vector4& v, vector4& x, vector4& y);
void efx_basis_from_direction_flipped(const vector4& v, vector4& x, vector4& y);
// The row vector v turned about the axis by the given degrees.
void efx_rotate_vector_degrees(vector4& out, const vector4& axis, const vector4& v, float degrees);
