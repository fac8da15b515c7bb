/*
 * Turns the global view's matrix, field of view, aspect and near and far distances into six
 * world-space planes and a five-point view pyramid. Both are laid out in view space and taken to
 * the world by the inverse of the view matrix, so the view fields must be set before the update.
 * Spheres are then tested against the stored planes.
 */
#include "render/city/visibility/view_frustum.h"

#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "render/lights/view_culling.h"
#include "render/city/passes/world_view_setup.h"

void view_frustum_update() {
  world_view& v = g_world_view;
  const float h = v.field_of_view * 0.5f;
  // cos(h + 3 pi / 2) equals sin(h), so one four-lane cosine gives both: a 90 degree view has c =
  // s = 0.707.
  const vector4 lanes = vector4_cos(vector4(h, h + three_half_pi, 0.0f, 0.0f),
                                    vector4(inverse_two_pi, inverse_two_pi, inverse_two_pi, inverse_two_pi));
  const float c = lanes.x;
  const float s = lanes.y;
  const float a = v.aspect;

  struct point_normal {
    vector3d point;
    vector3d normal;
  };
  const point_normal view_planes[6] = {
      {vector3d(0, 0, 0), vector3d(c, 0, s)},              // left
      {vector3d(0, 0, 0), vector3d(-c, 0, s)},             // right
      {vector3d(0, 0, v.far_plane), vector3d(0, 0, -1)},   // far
      {vector3d(0, 0, 0), vector3d(0, c, s * a)},          // top
      {vector3d(0, 0, 0), vector3d(0, -c, s * a)},         // bottom
      {vector3d(0, 0, v.near_plane), vector3d(0, 0, 1)},   // near
  };

  world_scene_set_perspective();

  // The view matrix is rigid: its inverse takes view space to the world.
  matrix4x4 to_world;
  matrix4x4_orthonormal_inverse(to_world, v.view);
  for (int i = 0; i < 6; ++i) {
    vector4 plane;
    plane_from_point_normal(plane, view_planes[i].point, view_planes[i].normal);
    vector3d n = po_transform_direction(to_world, vector3d(plane.x, plane.y, plane.z));
    // The normals scaled by the aspect are not of unit length, and the sphere test needs true
    // distances.
    n.normalize();
    const vector3d p = po_transform_point(to_world, view_planes[i].point);
    // w makes the plane zero at p: near at 0.5 along +z from the origin has w = -0.5, so z = 10 is
    // 9.5 inside.
    v.frustum.planes[i] = vector4(n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z));
  }
  v.frustum.count = 6;
  // The light code culls against the same planes.
  vector4 planes[view_plane_count];
  for (int i = 0; i < view_plane_count; ++i) planes[i] = v.frustum.planes[i];
  set_current_view_planes(planes);

  const float as = std::fabs(s);
  const float ac = std::fabs(c);
  const vector3d corners[5] = {
      vector3d(0, 0, 0),           vector3d(-as, as * a, ac),  vector3d(as, as * a, ac),
      vector3d(as, -as * a, ac),   vector3d(-as, -as * a, ac),
  };
  for (int i = 0; i < 5; ++i) {
    vector3d p = corners[i];
    if (i > 0) p.normalize();
    const vector3d w = po_transform_point(to_world, p);
    v.pyramid[i] = vector4(w.x, w.y, w.z, 1.0f);
  }
  v.pyramid_count = 5;
}

// Normals point inwards, so a sphere is out only when wholly behind one plane: with radius 2, a
// distance of -3 is out and -2 still in. A sphere just past a corner may therefore pass.
bool frustum_contains_sphere(const view_frustum& frustum, const vector4& sphere) {
  for (uint32_t i = 0; i < frustum.count && i < 6; ++i) {
    const vector4& p = frustum.planes[i];
    if (p.x * sphere.x + p.y * sphere.y + p.z * sphere.z + p.w < -sphere.w) return false;
  }
  return true;
}

void frustum_copy(view_frustum& to, const view_frustum& from) {
  for (int i = 0; i < 6; ++i) to.planes[i] = from.planes[i];
  to.count = from.count;
}
