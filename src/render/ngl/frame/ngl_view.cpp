/*
 * Derives a scene's matrices, camera vectors and frustum planes from its viewport, scissor, lens
 * and view matrix, and maps points between world and target pixels with them. The work happens in
 * compute(), which fills the scene's fields in dependency order: target size, scissor, projection
 * and view-space planes, combined matrices, inverses, then world-space planes and the pixel
 * matrix. The getters and point functions go through ngl_scene_refresh first, so a parameter
 * change takes effect at the next use once the dirty byte is set. The matrix routines hold no
 * state and build on one another.
 */
#include "render/ngl/frame/ngl_view.h"

#include <cmath>
#include <cstring>

#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// Half the field of view in radians per degree (pi / 360).
constexpr float half_degree = 0.008726646f;
// The projected point's mapping from -1..1 onto the target.
constexpr float project_scale = 0.5f;
constexpr float project_offset = 0.5f;
constexpr float virtual_width = 640.0f;
constexpr float virtual_height = 480.0f;

void zero(matrix4x4& m) { std::memset(&m, 0, sizeof m); }

void target_flip(matrix4x4& f) { nglMakeYFlipMatrix(f); }

// A scene with only a depth target is not a screen target, so it measures in that texture's real
// size.
bool screen_target(const nglScene* scene) {
  return scene->colour_target != nullptr && (scene->colour_target->flags & ngl_texture_screen_target) != 0;
}

// Gathers the nine elements outside the given row and column, in row order, and returns their 3 ×
// 3 determinant without the cofactor's sign.
float minor3(const matrix4x4& m, int row, int col) {
  float a[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0; j < 4; ++j)
      if (j != col) a[k++] = m.m[i][j];
  }
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// The analytic inverse of projection × viewport × flip: only its diagonal
// and offset terms are non-zero, in one pattern for each projection kind.
void invert_projection_to_target(matrix4x4& out, const matrix4x4& t, bool perspective) {
  // Holds only for the products compute() builds. It divides by a, b and then r (perspective) or q
  // (orthographic), so these must not be zero; r is -near × depth, hence a perspective near plane
  // must not be 0.
  zero(out);
  const float a = t.m[0][0];
  const float b = t.m[1][1];
  const float q = t.m[2][2];
  const float r = t.m[3][2];
  out.m[0][0] = 1.0f / a;
  out.m[1][1] = 1.0f / b;
  if (perspective) {
    // (x, y, z, 1) goes to (x a + z ox, y b + z oy, z q + r, z).
    const float ox = t.m[2][0];
    const float oy = t.m[2][1];
    // Undoes the mapping from its last two components: the target w is the view z itself, and (z q
    // + r) / r - z q / r gives back w = 1.
    out.m[2][3] = 1.0f / r;
    out.m[3][0] = -ox / a;
    out.m[3][1] = -oy / b;
    out.m[3][2] = 1.0f;
    out.m[3][3] = -q / r;
  } else {
    // (x, y, z, 1) goes to (x a + ox, y b + oy, z q + r, 1).
    const float ox = t.m[3][0];
    const float oy = t.m[3][1];
    out.m[2][2] = 1.0f / q;
    out.m[3][0] = -ox / a;
    out.m[3][1] = -oy / b;
    out.m[3][2] = -r / q;
    out.m[3][3] = 1.0f;
  }
}

void target_size(const nglScene* scene, float* w, float* h) {
  if (screen_target(scene)) {
    *w = virtual_width;
    *h = virtual_height;
  } else {
    *w = static_cast<float>(scene->target_width);
    *h = static_cast<float>(scene->target_height);
  }
}

}  // namespace

void nglMatrixPerspective(matrix4x4& out, float x_scale, float y_scale, float near_plane, float far_plane) {
  zero(out);
  // View z becomes w, and after the divide near lands on 0 and far on 1. With near 2 and far 100,
  // depth is 100 / 98; z = 2 gives 0, and z = 100 gives 100, which over w = 100 is 1.
  const float depth = far_plane / (far_plane - near_plane);
  out.m[0][0] = x_scale;
  out.m[1][1] = y_scale;
  out.m[2][2] = depth;
  out.m[2][3] = 1.0f;
  out.m[3][2] = -near_plane * depth;
}

void nglMatrixOrtho(matrix4x4& out, float x_scale, float y_scale, float near_plane, float far_plane) {
  zero(out);
  out.m[0][0] = x_scale;
  out.m[1][1] = y_scale;
  // Depth runs linearly from 0 at near to 1 at far, and w stays 1, so no perspective divide is
  // needed.
  out.m[2][2] = 1.0f / (far_plane - near_plane);
  out.m[3][2] = -near_plane / (far_plane - near_plane);
  out.m[3][3] = 1.0f;
}

void nglMatrixViewport(matrix4x4& out, float x0, float y0, float x1, float y1) {
  zero(out);
  out.m[0][0] = (x1 - x0) * 0.5f;
  // The negative y scale turns clip space's upward y into the target's downward y: clip y = 1
  // lands on y0 and -1 on y1.
  out.m[1][1] = (y0 - y1) * 0.5f;
  out.m[2][2] = 1.0f;
  out.m[3][0] = (x0 + x1) * 0.5f;
  out.m[3][1] = (y0 + y1) * 0.5f;
  out.m[3][3] = 1.0f;
}

void nglMatrixMul(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = r;
}

void nglMatrixMulAffine(matrix4x4& out, const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 c = b;
  c.m[0][3] = c.m[1][3] = c.m[2][3] = 0.0f;
  c.m[3][3] = 1.0f;
  nglMatrixMul(out, a, c);
}

void nglMatrixInverse(matrix4x4& out, const matrix4x4& m) {
  const float(*a)[4] = m.m;
  // s0 to s5 are the 2 × 2 determinants of the top two rows, c0 to c5 those of the bottom two.
  // Each top pair of columns multiplies the complementary bottom pair, so s0 (columns 0 and 1)
  // goes with c5 (columns 2 and 3).
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // The determinant is not tested here, so m must be invertible; nglMatrixInverseAdjugate is the
  // variant with a fallback.
  const float k = 1.0f / det;
  // Built in a local because a still points into m, which may be the same matrix as out.
  matrix4x4 b;
  b.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  b.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  b.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  b.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  b.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  b.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  b.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  b.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  b.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  b.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  b.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  b.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  b.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  b.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  b.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  b.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  out = b;
}

float nglMatrixDeterminant(const matrix4x4& m) {
  float det = 0.0f;
  // Expands along the first row, with signs + - + -.
  for (int j = 0; j < 4; ++j) det += ((j & 1) != 0 ? -1.0f : 1.0f) * m.m[0][j] * minor3(m, 0, j);
  return det;
}

void nglMatrixAdjugate(matrix4x4& out, const matrix4x4& m, bool transpose) {
  matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float cofactor = (((i + j) & 1) != 0 ? -1.0f : 1.0f) * minor3(m, i, j);
      if (transpose) r.m[j][i] = cofactor;
      else r.m[i][j] = cofactor;
    }
  out = r;
}

void nglMatrixInverseAdjugate(matrix4x4& out, const matrix4x4& m) {
  const float det = nglMatrixDeterminant(m);
  // NaN compares unequal to zero and needs its own test. The zero test is exact, so a nearly
  // singular matrix is still divided by its tiny determinant.
  if (det == 0.0f || std::isnan(det)) {
    out.set_identity();
    return;
  }
  matrix4x4 adjugate;
  nglMatrixAdjugate(adjugate, m, true);
  const float k = 1.0f / det;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = adjugate.m[i][j] * k;
}

void nglScenePixelMatrix(matrix4x4& out, nglScene* scene) {
  // Does nothing when called from compute(), which has already cleared the dirty byte.
  ngl_scene_refresh(scene);
  float w;
  float h;
  target_size(scene, &w, &h);
  zero(out);
  out.m[0][0] = 2.0f / w;
  out.m[1][1] = 2.0f / h;
  out.m[2][2] = 1.0f;
  out.m[3][0] = -1.0f;
  out.m[3][1] = -1.0f;
  out.m[3][3] = 1.0f;
}

namespace {

void compute(nglScene* s) {
  // Must come first: nglScenePixelMatrix at the end refreshes the scene again and would recurse
  // without end if the byte were still set.
  s->dirty = 0;
  // The colour target decides the size when both targets are set. Without either, 1 × 1 keeps
  // later divisions by the size finite.
  if (s->colour_target != nullptr) {
    s->target_width = s->colour_target->width;
    s->target_height = s->colour_target->height;
  } else if (s->depth_target != nullptr) {
    s->target_width = s->depth_target->width;
    s->target_height = s->depth_target->height;
  } else {
    s->target_width = 1;
    s->target_height = 1;
  }

  // The scissor in the viewport's own -1..1 space.
  const float* v = s->viewport;
  const float* c = s->scissor;
  float* sv = s->scissor_in_viewport;
  // Maps the viewport's edges to -1 and 1. A viewport from -1 to 0 with a scissor from -0.5 to 0.5
  // gives 0 and 2. The viewport must have a non-zero width and height.
  sv[0] = (2.0f * c[0] - (v[0] + v[2])) / (v[2] - v[0]);
  sv[2] = (2.0f * c[2] - (v[0] + v[2])) / (v[2] - v[0]);
  sv[1] = (2.0f * c[1] - (v[1] + v[3])) / (v[3] - v[1]);
  sv[3] = (2.0f * c[3] - (v[1] + v[3])) / (v[3] - v[1]);

  vector4 planes[6];
  float wide[4] = {v[0], v[1], v[2], v[3]};
  const bool perspective = s->projection_kind != 0;
  if (perspective) {
    const float t = std::tan(s->fov * half_degree);
    const float tx = s->aspect * t;
    const float ty = t;
    // The scissor's farthest reach from the viewport's centre on each axis. The frustum stays
    // symmetric, so the larger side sets both; a reach below 1 narrows it. Both are divided by
    // below and must not be zero.
    const float m = std::fmax(std::fabs(sv[0]), std::fabs(sv[2]));
    const float n = std::fmax(std::fabs(sv[1]), std::fabs(sv[3]));
    s->widened[0] = m * tx;
    s->widened[1] = n * ty;
    nglMatrixPerspective(s->projection, 1.0f / (m * tx), 1.0f / (n * ty), s->near_plane, s->far_plane);
    // Side planes through the eye, one per scissor edge.
    const float slope[4] = {tx * sv[0], ty * sv[1], tx * sv[2], ty * sv[3]};
    float k[4];
    // Scales each normal to unit length.
    for (int i = 0; i < 4; ++i) k[i] = 1.0f / std::sqrt(slope[i] * slope[i] + 1.0f);
    // A point is inside when the dot product of its x, y, z with the normal is at least w. The
    // left plane thus reads x >= slope[0] × z. Scissor y runs downwards and view y upwards, so the
    // top plane reads y <= -slope[1] × z.
    planes[0] = vector4(k[0], 0.0f, -k[0] * slope[0], 0.0f);
    planes[1] = vector4(-k[2], 0.0f, k[2] * slope[2], 0.0f);
    planes[2] = vector4(0.0f, -k[1], -k[1] * slope[1], 0.0f);
    planes[3] = vector4(0.0f, k[3], k[3] * slope[3], 0.0f);
    // The viewport widened about its centre to hold the scissor.
    const float cx = (v[0] + v[2]) * 0.5f;
    // The rectangle grows by the same m and n as the frustum, so the two cancel and a point lands
    // where the plain viewport would put it. A viewport from -1 to 0 with m = 2 has centre -0.5
    // and half-width 1, giving -1.5 to 0.5.
    const float cy = (v[1] + v[3]) * 0.5f;
    const float hx = (v[2] - v[0]) * 0.5f * m;
    const float hy = (v[3] - v[1]) * 0.5f * n;
    wide[0] = cx - hx;
    wide[2] = cx + hx;
    wide[1] = cy - hy;
    wide[3] = cy + hy;
  } else {
    // Here the scissor leaves the projection and the viewport rectangle alone; only the side
    // planes follow it.
    s->widened[0] = s->widened[1] = 0.0f;
    nglMatrixOrtho(s->projection, 1.0f / (s->ortho_width * s->aspect), 1.0f / s->ortho_height, s->near_plane,
                   s->far_plane);
    // Axis-aligned side planes at the box's own half-extents (width ×
    // aspect across, height up), so culling matches what the projection
    // shows for any box, not only a unit one.
    const float hx = s->ortho_width * s->aspect;
    const float hy = s->ortho_height;
    // With width 10, aspect 2 and a scissor edge at 0.5, the right plane is -x >= -20 × 0.5, that
    // is x <= 10.
    planes[0] = vector4(1.0f, 0.0f, 0.0f, hx * sv[0]);
    planes[1] = vector4(-1.0f, 0.0f, 0.0f, -hx * sv[2]);
    planes[2] = vector4(0.0f, -1.0f, 0.0f, hy * sv[1]);
    planes[3] = vector4(0.0f, 1.0f, 0.0f, -hy * sv[3]);
  }
  // For both kinds: z >= near and z <= far in view space.
  planes[4] = vector4(0.0f, 0.0f, 1.0f, s->near_plane);
  planes[5] = vector4(0.0f, 0.0f, -1.0f, -s->far_plane);

  nglMatrixViewport(s->viewport_matrix, wide[0], wide[1], wide[2], wide[3]);
  target_flip(s->target_flip);
  // Row vectors apply the leftmost matrix first: projection, then viewport, then flip.
  nglMatrixMul(s->projection_to_target, s->projection, s->viewport_matrix);
  nglMatrixMul(s->projection_to_target, s->projection_to_target, s->target_flip);

  // Comes before the second inverse, the camera vectors and the world-space planes, which all read
  // camera_to_world.
  matrix4x4_orthonormal_inverse(s->camera_to_world, s->view);
  nglMatrixMul(s->world_to_target, s->view, s->projection_to_target);
  // The same inverse is stored by three routes: the general one here, the analytic one followed by
  // the camera matrix in target_to_world2, and the adjugate one, which falls back to the identity,
  // in world_to_target_inverse2. They agree up to rounding.
  nglMatrixInverse(s->target_to_world, s->world_to_target);
  invert_projection_to_target(s->target_to_camera, s->projection_to_target, perspective);
  nglMatrixMulAffine(s->target_to_world2, s->target_to_camera, s->camera_to_world);
  nglMatrixInverseAdjugate(s->world_to_target_inverse2, s->world_to_target);

  const matrix4x4& cw = s->camera_to_world;
  // With row vectors the fourth row is the camera's position and the third its forward axis.
  s->camera_position = vector4(cw.m[3][0], cw.m[3][1], cw.m[3][2], cw.m[3][3]);
  s->camera_forward = vector4(cw.m[2][0], cw.m[2][1], cw.m[2][2], cw.m[2][3]);
  for (int i = 0; i < 6; ++i) {
    const vector4& p = planes[i];
    vector4 n;
    // The normal turns with the camera's axes, and w shifts by the normal's dot product with the
    // camera position. For an unrotated camera at z = -10 and near 2, the near plane becomes z >=
    // 2 - 10 = -8.
    n.x = p.x * cw.m[0][0] + p.y * cw.m[1][0] + p.z * cw.m[2][0];
    n.y = p.x * cw.m[0][1] + p.y * cw.m[1][1] + p.z * cw.m[2][1];
    n.z = p.x * cw.m[0][2] + p.y * cw.m[1][2] + p.z * cw.m[2][2];
    n.w = p.w + n.x * cw.m[3][0] + n.y * cw.m[3][1] + n.z * cw.m[3][2];
    s->frustum[i] = n;
  }

  matrix4x4 pixel;
  nglScenePixelMatrix(pixel, s);
  // The flip puts pixel (0, 0) at (-1, 1), the top left corner in upward y.
  nglMatrixMul(s->pixel_matrix, pixel, s->target_flip);
}

}  // namespace

void ngl_scene_refresh(nglScene* scene) {
  if (scene != nullptr && scene->dirty != 0) compute(scene);
}

void nglSceneUpdateMatrices(nglScene* scene) {
  if (scene == nullptr) return;
  // Recorded after the null test, so a null scene leaves no entry; the recompute runs even when
  // the dirty byte is clear.
  ngl_record_call("nglSceneUpdateMatrices");
  compute(scene);
}

void nglSceneUpdateMatricesIfDirty(nglScene* scene) {
  if (scene == nullptr) return;
  // Recorded even when the scene is up to date and nothing is recomputed.
  ngl_record_call("nglSceneUpdateMatricesIfDirty");
  ngl_scene_refresh(scene);
}

const matrix4x4& nglGetSceneCameraToWorld(nglScene* scene) {
  ngl_scene_refresh(scene);
  // A reference into the scene: a later recompute changes what the caller sees through it. The
  // scene must not be null.
  return scene->camera_to_world;
}

const matrix4x4& nglGetSceneWorldToTarget(nglScene* scene) {
  ngl_scene_refresh(scene);
  return scene->world_to_target;
}

void nglSceneProjectPoint(vector4* out, const vector4& world_point, nglScene* scene) {
  ngl_scene_refresh(scene);
  const vector4 camera = vector4_transform(vector4(world_point.x, world_point.y, world_point.z, 1.0f), scene->view);
  // Leaves out the target flip, so y already runs downwards as pixels do.
  vector4 clip = vector4_transform(vector4_transform(camera, scene->projection), scene->viewport_matrix);
  // In perspective w is the view depth: a point at depth 0 divides by zero, and one behind the
  // camera comes out mirrored, recognisable by the negative depth in out's z.
  float x = clip.x / clip.w;
  float y = clip.y / clip.w;
  if (screen_target(scene)) {
    x = (x * 0.5f + 0.5f) * virtual_width;
    y = (y * 0.5f + 0.5f) * virtual_height;
  } else {
    x = (x * project_scale + project_offset) * static_cast<float>(scene->target_width);
    y = (y * project_scale + project_offset) * static_cast<float>(scene->target_height);
  }
  *out = vector4(x, y, camera.z, 0.0f);
}

void nglSceneProjectPoint2(float out[2], const vector4& world_point, nglScene* scene) {
  vector4 p;
  nglSceneProjectPoint(&p, world_point, scene);
  out[0] = p.x;
  out[1] = p.y;
}

void nglSceneUnprojectPoint(vector4* out, const vector4& point, nglScene* scene, const matrix4x4& camera_to_world) {
  ngl_scene_refresh(scene);
  float nx;
  float ny;
  if (screen_target(scene)) {
    // Inverts the pixel mapping of nglSceneProjectPoint: x = 480 of 640 gives (0.75 - 0.5) / 0.5 =
    // 0.5.
    nx = (point.x / virtual_width - 0.5f) / 0.5f;
    ny = (point.y / virtual_height - 0.5f) / 0.5f;
  } else {
    nx = (point.x / static_cast<float>(scene->target_width) - project_offset) / project_scale;
    ny = (point.y / static_cast<float>(scene->target_height) - project_offset) / project_scale;
  }
  // Target space has y upwards (after the flip).
  const float depth = point.z;
  const float q = scene->projection.m[2][2];
  const float r = scene->projection.m[3][2];
  vector4 target;
  // Rebuilds the vector as it was before the divide, which target_to_camera expects: in
  // perspective x and y are multiplied back by w = depth, in orthographic w is 1. The minus on ny
  // applies the flip that projecting left out.
  if (scene->projection_kind != 0) target = vector4(nx * depth, -ny * depth, q * depth + r, depth);
  else target = vector4(nx, -ny, q * depth + r, 1.0f);
  vector4 camera = vector4_transform(target, scene->target_to_camera);
  // An exact 1 makes the camera's translation count once, free of rounding left in w.
  camera.w = 1.0f;
  vector4 world = vector4_transform(camera, camera_to_world);
  *out = vector4(world.x, world.y, world.z, 1.0f);
}
