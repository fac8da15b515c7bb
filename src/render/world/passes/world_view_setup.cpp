/*
 * Builds the frame's view, projection and screen matrices from the camera and stores them in
 * g_world_view and in camera_view() for entity drawing. world_view_from_camera takes eye, target
 * and up from the camera matrix and hands them to world_view_setup, which does the work. The
 * matrices act on row vectors, so products read left to right: view, projection, screen.
 * world_scene_set_perspective reads the field of view that world_view_setup stores, so it has to
 * run after it.
 */
#include "render/world/passes/world_view_setup.h"

#include <cmath>

#include "render/entity_draw/camera_render_globals.h"
#include "render/ngl/ngl_record.h"
#include "render/ngl/ngl_scene.h"
#include "render/world/camera_render_data.h"
#include "render/world/world_view.h"

namespace {

constexpr float pi = 3.14159265358979f;
// The virtual screen is 640 x 480.
constexpr float half_screen_width = 320.0f;
constexpr float half_screen_height = 240.0f;

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector comes back as zero instead of being divided by zero; the negated test also
// catches NaN.
vector3d unit(const vector3d& v) {
  float l2 = dot(v, v);
  if (!(l2 > 0.0f)) return vector3d(0.0f, 0.0f, 0.0f);
  float k = 1.0f / std::sqrt(l2);
  return vector3d(v.x * k, v.y * k, v.z * k);
}
vector3d row3(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Row-vector product a x b over all sixteen elements.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  return out;
}

// A camera value of zero counts as not set and gives the default.
float camera_fov_degrees() {
  // The camera update copies the camera's own value each frame.
  return render_camera.fov != 0.0f ? render_camera.fov : default_camera_fov_degrees;
}

}  // namespace

// The camera's axes fill the columns and row 3 moves the eye to the origin. With the eye at (0, 0,
// -10), the target at the origin and up (0, 1, 0), z is (0, 0, 1) and m[3][2] is 10, so the target
// lies at depth 10. Up must not be parallel to the line of sight, or x and y become zero.
matrix4x4& look_at_matrix(matrix4x4& out, const vector3d& eye, const vector3d& target, const vector3d& up) {
  const vector3d z = unit(sub(target, eye));
  const vector3d x = unit(cross(up, z));
  // Already of unit length, since z and x are perpendicular unit vectors.
  const vector3d y = cross(z, x);
  out.m[0][0] = x.x, out.m[0][1] = y.x, out.m[0][2] = z.x, out.m[0][3] = 0.0f;
  out.m[1][0] = x.y, out.m[1][1] = y.y, out.m[1][2] = z.y, out.m[1][3] = 0.0f;
  out.m[2][0] = x.z, out.m[2][1] = y.z, out.m[2][2] = z.z, out.m[2][3] = 0.0f;
  out.m[3][0] = -dot(x, eye), out.m[3][1] = -dot(y, eye), out.m[3][2] = -dot(z, eye), out.m[3][3] = 1.0f;
  return out;
}

// Here fov is the full horizontal angle in radians and aspect is height over width: 90 degrees and
// 0.75 give sx = 1 and sy = 1.333. Depth after the divide runs from 0 at the near plane to 1 at
// the far plane, so the two planes must differ. With near 1 and far 101, depth is 1.01, and z =
// 101 gives 101 / 101 = 1.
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
  // Puts the view depth into w, which the later divide uses for perspective.
  out.m[2][3] = 1.0f;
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
  // Negative because clip y points up and screen y points down.
  screen.m[1][1] = -half_screen_height;
  screen.m[2][2] = 1.0f;
  // The offsets stand in the w row, so they are scaled by w and survive the divide: clip (w, w)
  // becomes (640w, 0), the top right corner.
  screen.m[3][0] = half_screen_width;
  screen.m[3][1] = half_screen_height;
  screen.m[3][3] = 1.0f;
  v.projection_to_screen = product(projection, screen);

  // The override replaces only the view; the projection still follows the camera.
  // view_override_set fills the matrix but does not turn this switch on.
  if (v.view_override)
    v.view = v.override_view;
  else
    look_at_matrix(v.view, eye, target, up);
  v.world_to_screen = product(v.view, v.projection_to_screen);

  // Entity drawing reads the frame's view and projection from here.
  camera_view().view = v.view;
  // This is the projection without the screen step, unlike v.projection_to_screen.
  camera_view().projection = projection;
}

// Row 3 of the camera matrix is the position, row 2 the forward axis and row 1 up. The length of
// forward does not matter, as look_at_matrix normalises it.
void world_view_from_camera() {
  ngl_record_call("world_view_from_camera");
  const matrix4x4& c = g_world_view.camera;
  const vector3d eye = row3(c, 3);
  const vector3d forward = row3(c, 2);
  world_view_setup(eye, vector3d(eye.x + forward.x, eye.y + forward.y, eye.z + forward.z), row3(c, 1));
}

void view_override_set(const vector3d& eye, const vector3d& target, const vector3d& up) {
  look_at_matrix(g_world_view.override_view, eye, target, up);
}

// Takes radians and returns degrees: pi / 2 with aspect 0.75 gives 2 * atan(0.75), about 73.7.
float vertical_fov_degrees(float horizontal_fov, float aspect) {
  const float t = std::tan(horizontal_fov * 0.5f) * aspect;
  // atan keeps the sign of its argument.
  return 2.0f * std::atan(t) * 180.0f / pi;
}

void world_scene_set_perspective() {
  nglSetScenePerspective(vertical_fov_degrees(g_world_view.field_of_view, g_world_view.aspect),
                         g_world_view.near_plane, g_world_view.far_plane);
}
