/*
 * Builds the matrices that take world points to the 640 x 480 virtual screen, for row vectors, so
 * products read left to right: view, projection, screen. The set-up reads aspect, planes and the
 * override flag from g_world_view, which must hold them beforehand, and leaves its results there
 * and in camera_view(). The scene's perspective is derived from the field of view stored by that
 * set-up, so it has to follow one to match the current camera.
 */
#include "render/city/passes/world_view_setup.h"

#include <cmath>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_math.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/view/world_view.h"

namespace {

// The virtual screen is 640 x 480.
constexpr float half_screen_width = 320.0f;
constexpr float half_screen_height = 240.0f;

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// Row-vector product a x b over all sixteen elements.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  // The multiply works in place on its first argument, so a is copied first.
  matrix4x4 out = a;
  matrix4x4_multiply_full(out, b);
  return out;
}

}  // namespace

float camera_fov_degrees() {
  // The camera update copies the camera's own value each frame.
  return render_camera.fov != 0.0f ? render_camera.fov : default_camera_fov_degrees;
}

matrix4x4& look_at_matrix(matrix4x4& out, const vector3d& eye, const vector3d& target, const vector3d& up) {
  const vector3d z = unit(v3_sub(target, eye));
  const vector3d x = unit(v3_cross(up, z));
  // Already of unit length, since z and x are perpendicular unit vectors.
  const vector3d y = v3_cross(z, x);
  out.m[0][0] = x.x, out.m[0][1] = y.x, out.m[0][2] = z.x, out.m[0][3] = 0.0f;
  out.m[1][0] = x.y, out.m[1][1] = y.y, out.m[1][2] = z.y, out.m[1][3] = 0.0f;
  out.m[2][0] = x.z, out.m[2][1] = y.z, out.m[2][2] = z.z, out.m[2][3] = 0.0f;
  // The axes fill the columns and this row moves the eye to the origin: an eye at (5, 2, 0)
  // looking along +z gives (-5, -2, 0).
  out.m[3][0] = -vector3d_dot(x, eye), out.m[3][1] = -vector3d_dot(y, eye), out.m[3][2] = -vector3d_dot(z, eye), out.m[3][3] = 1.0f;
  return out;
}

matrix4x4& perspective_matrix_build(matrix4x4& out, float fov, float aspect, float near_plane, float far_plane,
                                    float z_offset) {
  const float sx = 1.0f / std::tan(fov * 0.5f);
  const float sy = sx / aspect;
  const float depth = far_plane / (far_plane - near_plane);
  for (auto& row : out.m)
    for (float& v : row) v = 0.0f;
  out.m[0][0] = sx;
  out.m[1][1] = sy;
  out.m[2][2] = depth;
  // w becomes the view-space z, so the later division by w shrinks things with distance.
  out.m[2][3] = 1.0f;
  // With near 1, far 1001 and no offset, depth is 1.001 and this is -1.001: z = 1 gives 0, and z =
  // 1001 gives 1001 / 1001 = 1. A positive offset moves the zero point nearer, to near_plane -
  // z_offset. The planes must differ, or depth divides by zero.
  out.m[3][2] = (z_offset - near_plane) * depth;
  return out;
}

void world_view_setup(const vector3d& eye, const vector3d& target, const vector3d& up) {
  world_view& v = g_world_view;
  v.field_of_view = camera_fov_degrees() * pi / 180.0f;

  matrix4x4 projection;
  perspective_matrix_build(projection, v.field_of_view, v.aspect, v.near_plane, v.far_plane, 0.0f);
  // Clip space to the virtual screen: (320x + 320w, 240w - 240y, z, w).
  matrix4x4 screen;
  for (auto& row : screen.m)
    for (float& e : row) e = 0.0f;
  screen.m[0][0] = half_screen_width;
  // Negative because screen y grows downwards: y = w lands on 0 and y = -w on 480 after the
  // division.
  screen.m[1][1] = -half_screen_height;
  screen.m[2][2] = 1.0f;
  screen.m[3][0] = half_screen_width;
  screen.m[3][1] = half_screen_height;
  screen.m[3][3] = 1.0f;
  v.projection_to_screen = product(projection, screen);

  // While the override is on, eye, target and up have no effect. The choice comes before the
  // world-to-screen product, which uses whichever view was stored.
  if (v.view_override)
    v.view = v.override_view;
  else
    look_at_matrix(v.view, eye, target, up);
  v.world_to_screen = product(v.view, v.projection_to_screen);

  // Entity drawing reads the frame's view and projection from here.
  camera_view().view = v.view;
  camera_view().projection = projection;
}

void world_view_from_camera() {
  ngl_record_call("world_view_from_camera");
  const matrix4x4& c = g_world_view.camera;
  const vector3d eye = po_axis(c, 3);
  // The target is one forward row ahead; the row's length does not matter, as look_at_matrix
  // normalises the difference.
  world_view_setup(eye, v3_add(eye, po_axis(c, 2)), po_axis(c, 1));
}

// Only stores the matrix: it takes effect at the next world_view_setup that finds the flag set.
void view_override_set(const vector3d& eye, const vector3d& target, const vector3d& up) {
  look_at_matrix(g_world_view.override_view, eye, target, up);
}

float vertical_fov_degrees(float horizontal_fov, float aspect) {
  // Scales the half-angle's tangent, not the angle: 90 degrees at aspect 0.75 gives atan(0.75) =
  // 36.87, doubled to 73.74 degrees.
  const float t = std::tan(horizontal_fov * 0.5f) * aspect;
  // atan keeps the sign of its argument.
  return 2.0f * std::atan(t) * 180.0f / pi;
}

void world_scene_set_perspective() {
  nglSetScenePerspective(vertical_fov_degrees(g_world_view.field_of_view, g_world_view.aspect),
                         g_world_view.near_plane, g_world_view.far_plane);
}
