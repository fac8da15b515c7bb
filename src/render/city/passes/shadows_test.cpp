/*
 * Tests the choice of the light direction, the geometry of the two cascades, the scenes and
 * callbacks built from them, the sphere tests and the collecting of casters. The fixture installs
 * a lighting query that answers one shared record, so a test states its light in that record and
 * its camera in the world view, then builds the scenes and reads the global scene pointers,
 * matrices, fade and cascade records. Light and camera must be set before shadow_scenes_render,
 * and the scene callbacks run after it because they work on the scenes it made. Tests that fill
 * the cascade records clear them again at their end, since the fixture does not.
 */
#include "render/city/passes/shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/searches/entity_query.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/device/ngl_window.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/city/render_data/camera_render_data.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/visibility/view_frustum.h"
#include "physics/collision/static_world/region_lists.h"
#include "render/city/view/world_view.h"
#include "render/shaders/fillers/constant_fillers.h"
#include "twl/twl_control.h"
#include "win32/user/user_control.h"
#include "win32/user/user_test_window.h"

namespace {

// The record holds a bare pointer to its lights, so the light it points at is kept at namespace
// scope too and outlives the test body that filled it.
lighting_record answer{};
lighting_light first_light{};
// Ignores position and regions, so an answer depends on nothing but what the test wrote into the
// record.
lighting_record answer_query(const vector3d&, region* const*, uint32_t) { return answer; }

// Row vector times matrix, with the translation in row 3. The result is not divided by w, so
// callers compare homogeneous values.
vector4 transform(const matrix4x4& m, const vector3d& p) {
  float v[4];
  for (int c = 0; c < 4; ++c) v[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  return vector4(v[0], v[1], v[2], v[3]);
}

class Shadows : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_view = g_world_view;
    saved_region = render_camera.camera_region;
    saved_query = lighting_query;
    lighting_query = answer_query;
    answer = lighting_record{};
    // The record's address is used as a region pointer because the light lookup fails on null. It
    // must not be read as a region; the query above ignores it.
    render_camera.camera_region = reinterpret_cast<region*>(&answer);
    g_world_view.aspect = 0.75f;
    g_world_view.field_of_view = 1.2f;
    g_world_view.near_plane = 0.3f;
    g_world_view.far_plane = 13000.0f;
    g_world_view.view_override = false;
    ngl_reset_frame();
  }
  void TearDown() override {
    lighting_query = saved_query;
    render_camera.camera_region = saved_region;
    g_world_view = saved_view;
    // The scenes belong to the frame that is reset next, so the pointers are dropped with it.
    shadow_scenes[0] = shadow_scenes[1] = nullptr;
    ngl_reset_frame();
  }
  // A key light along d.
  void key_light(const vector3d& d) {
    // Fills the first pair alone. A test that wants this direction needs it to rise (y above 0),
    // because a falling first pair passes the choice on to the second.
    answer.has_key_light = true;
    answer.key_vector[0] = vector3d(1, 1, 1);
    answer.key_direction[0] = d;
  }
  // The camera at p with the given forward and up rows.
  void camera_at(const vector3d& p, const vector3d& forward, const vector3d& up) {
    matrix4x4& c = g_world_view.camera;
    // right = up x forward, so up (0, 1, 0) and forward (0, 0, 1) give (1, 0, 0). Nothing is
    // normalised: forward (0, -0.6, 0.8) with the same up gives a right row of length 0.8.
    vector3d right(up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                   up.x * forward.y - up.y * forward.x);
    c.set_identity();
    // The rows are right, up, forward and position. Indexing from the address of x relies on x, y
    // and z lying next to each other; the fourth column stays as set_identity left it.
    for (int k = 0; k < 3; ++k) {
      c.m[0][k] = (&right.x)[k];
      c.m[1][k] = (&up.x)[k];
      c.m[2][k] = (&forward.x)[k];
      c.m[3][k] = (&p.x)[k];
    }
  }

  world_view saved_view;
  region* saved_region = nullptr;
  lighting_query_fn saved_query = nullptr;
};

TEST_F(Shadows, TheLightDirectionComesFromTheKeyLightOrTheFirstLight) {
  struct row {
    const char* name;
    bool key;
    vector3d a1, d1, a2, d2;
    uint32_t lights;
    vector3d light;
    bool found;
    vector3d expected;
  };
  const vector3d zero(0, 0, 0), one(1, 1, 1);
  // The rows fix the order of choice. The first pair wins when its vector is non-zero and its
  // direction rises; otherwise the second wins if its vector is non-zero, even pointing down. The
  // plain light counts only without a key light: "neither pair" offers a good one and still
  // expects failure. "Too flat" has a height of 0.24, just under the limit of 0.25.
  const row rows[] = {
      {"first pair, rising", true, one, vector3d(0.1f, 0.9f, 0), one, vector3d(0, 0.5f, 0.5f), 0, zero, true,
       vector3d(0.1f, 0.9f, 0)},
      {"first pair falling: the second", true, one, vector3d(0, -0.9f, 0), one, vector3d(0.2f, 0.5f, 0), 0, zero,
       true, vector3d(0.2f, 0.5f, 0)},
      {"first vector zero: the second", true, zero, vector3d(0, 0.9f, 0), one, vector3d(0, -0.6f, 0.1f), 0, zero,
       true, vector3d(0, -0.6f, 0.1f)},
      {"neither pair", true, zero, vector3d(0, 1, 0), zero, vector3d(0, 1, 0), 1, vector3d(0, -1, 0), false, zero},
      {"too flat", true, one, vector3d(0.97f, 0.24f, 0), zero, zero, 0, zero, false, zero},
      {"no key: the first light reversed", false, zero, zero, zero, zero, 1, vector3d(0.3f, -0.8f, 0.1f), true,
       vector3d(-0.3f, 0.8f, -0.1f)},
      {"no light at all", false, zero, zero, zero, zero, 0, zero, false, zero},
  };
  for (const row& r : rows) {
    answer = lighting_record{};
    answer.has_key_light = r.key;
    answer.key_vector[0] = r.a1;
    answer.key_direction[0] = r.d1;
    answer.key_vector[1] = r.a2;
    answer.key_direction[1] = r.d2;
    first_light.direction = r.light;
    answer.light_count = r.lights;
    answer.lights = &first_light;
    // The sevens are a marker: a failed lookup has to leave them in place, which shows that the
    // output is written on success alone.
    vector3d d(7, 7, 7);
    EXPECT_EQ(shadow_light_direction(render_camera.camera_region, d), r.found) << r.name;
    const vector3d want = r.found ? r.expected : vector3d(7, 7, 7);  // untouched on failure
    EXPECT_FLOAT_EQ(d.x, want.x) << r.name;
    EXPECT_FLOAT_EQ(d.y, want.y) << r.name;
    EXPECT_FLOAT_EQ(d.z, want.z) << r.name;
  }
  // A usable light is set first, so the null region is the one thing that can make the next call
  // fail.
  key_light(vector3d(0, 1, 0));
  vector3d d;
  EXPECT_FALSE(shadow_light_direction(nullptr, d));  // no region
}

TEST_F(Shadows, FrustumSliceCornersGoRoundFromTopRight) {
  vector3d c[4];
  // An angle of 2 atan(0.5) makes tan(fov / 2) one half, which keeps the expected corners round.
  // The aspect is height over width, hence 10 x 0.75 = 7.5.
  frustum_slice_corners(c, vector3d(1, 2, 3), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1),
                        2.0f * std::atan(0.5f), 0.75f, 20.0f);
  // w = tan(fov / 2) x 20 = 10, h = 7.5, centre (1, 2, 23).
  const float want[4][2] = {{11, 9.5f}, {-9, 9.5f}, {-9, -5.5f}, {11, -5.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[i].x, want[i][0], 1e-4f) << i;
    EXPECT_NEAR(c[i].y, want[i][1], 1e-4f) << i;
    EXPECT_NEAR(c[i].z, 23.0f, 1e-4f) << i;
  }
}

TEST_F(Shadows, ALightStraightDownTheYAxisStillHasABasisAndAFiniteMap) {
  // A cross product of this light with the y axis would be zero and could not be normalised, so
  // the basis needs another way to a unit u. The last check also wants u level.
  const shadow_light_basis b = shadow_basis(vector3d(0, 1, 0));
  EXPECT_FLOAT_EQ(b.u.x * b.u.x + b.u.y * b.u.y + b.u.z * b.u.z, 1.0f);
  EXPECT_FLOAT_EQ(b.v.x * b.v.x + b.v.y * b.v.y + b.v.z * b.v.z, 1.0f);
  EXPECT_FLOAT_EQ(b.u.y, 0.0f);
  // Through the scenes: the viewport is finite for both cascades.
  key_light(vector3d(0, 1, 0));
  // A level camera puts the four corners of a slice at one z, so under a vertical light they have
  // no spread along z. A span of zero would make the viewport, which holds reciprocals of the
  // spans, infinite.
  camera_at(vector3d(0, 10, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  shadow_scenes_render();
  for (nglScene* s : shadow_scenes) {
    ASSERT_NE(s, nullptr);
    for (float v : s->viewport) EXPECT_TRUE(std::isfinite(v)) << s->name;
  }
}

TEST_F(Shadows, EachCascadeCoversAtMostItsExtentAroundItsCentre) {
  key_light(vector3d(0.3f, 0.8f, 0.2f));
  const vector3d forwards[] = {vector3d(0, 0, 1), vector3d(0.6f, 0, 0.8f), vector3d(0, -0.6f, 0.8f)};
  for (const vector3d& f : forwards) {
    // Each pass opens two more scenes, so the frame starts afresh for every camera direction.
    ngl_reset_frame();
    camera_at(vector3d(5, 30, -7), f, vector3d(0, 1, 0));
    // tan(1.3) is about 3.6, so a slice at distance 20, for example, would be 144 wide and 108
    // high. Both exceed the larger extent of 60, which brings the cap on the spans into play.
    g_world_view.field_of_view = 2.6f;  // a wide view: the corners lie far out
    shadow_scenes_render();
    for (uint32_t k = 0; k < shadow_cascade_count; ++k) {
      ASSERT_NE(shadow_scenes[k], nullptr);
      // These numbers are reciprocals, so the upper limit on coverage turns into a lower limit
      // here: at least 1/20 = 0.05 for cascade 0 and 1/60 = 0.0167 for cascade 1.
      const float* v = shadow_scenes[k]->viewport;
      // The map covers +-1/|v| of the unit orthographic view around its centre.
      EXPECT_GE(v[2], 1.0f / shadow_cascade_extent[k] - 1e-6f) << k;
      EXPECT_GE(v[3], 1.0f / shadow_cascade_extent[k] - 1e-6f) << k;
      // Equal and opposite edges keep the cascade's centre in the middle of its map.
      EXPECT_FLOAT_EQ(v[0], -v[2]);
      EXPECT_FLOAT_EQ(v[1], -v[3]);
      EXPECT_STREQ(shadow_scenes[k]->name, k == 0 ? "render_shadows0" : "render_shadows1");
      EXPECT_EQ(shadow_scenes[k]->depth_bias_enabled, 1);
    }
  }
}

TEST_F(Shadows, ACameraLookingDownGivesSpansSmallerThanTheExtents) {
  g_world_view.field_of_view = 0.5f;
  vector3d corners[4];
  const vector3d centre(0, 50, 0);
  // The eye is also the centre and looks straight down, so the corners lie at y = 30. The light
  // runs along y too, so that drop of 20 adds nothing and the spans are just the slice's width and
  // height.
  frustum_slice_corners(corners, centre, vector3d(1, 0, 0), vector3d(0, 0, 1), vector3d(0, -1, 0),
                        g_world_view.field_of_view, 0.75f, 20.0f);
  float su = 0, sv = 0;
  shadow_spans(corners, centre, shadow_basis(vector3d(0, 1, 0)), 20.0f, &su, &sv);
  // w = tan(0.25) x 20 = 5.1: spans 10.2 and 7.7, both under 20.
  EXPECT_NEAR(su, 2.0f * std::tan(0.25f) * 20.0f, 1e-3f);
  EXPECT_NEAR(sv, 2.0f * std::tan(0.25f) * 20.0f * 0.75f, 1e-3f);
}

TEST_F(Shadows, TheSecondCascadeIsCentred75AheadOfTheCamera) {
  const vector3d d(0, 1, 0);
  key_light(d);
  // Forward is z, so the centre of cascade 1 is at z = 30 + 75 = 105, with the camera's own x and
  // y.
  camera_at(vector3d(10, 20, 30), vector3d(0, 0, 1), vector3d(0, 1, 0));
  shadow_scenes_render();
  // The world view is left with cascade 1's light camera: 400 above its
  // centre, looking down at it.
  const vector4 p = transform(g_world_view.view, vector3d(10, 20, 105));
  // Zero x and y put the centre on the light camera's axis, and z is its depth along that axis.
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.0f, 1e-3f);
  EXPECT_NEAR(p.z, 400.0f, 1e-3f);
  ASSERT_NE(shadow_scenes[1], nullptr);
  // The far plane is the light's distance plus the cascade's extent: 400 + 60 here and 400 + 20
  // for cascade 0.
  EXPECT_FLOAT_EQ(shadow_scenes[1]->far_plane, 460.0f);
  EXPECT_FLOAT_EQ(shadow_scenes[0]->far_plane, 420.0f);
}

TEST_F(Shadows, WithoutALightBothScenesAreOpenedAndClosedEmpty) {
  camera_at(vector3d(0, 10, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  shadow_scenes_render();
  for (nglScene* s : shadow_scenes) {
    // The scenes exist even without a light, so a non-null pointer does not tell that shadows are
    // being drawn.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clear_flags & ngl_clear_target, 0u);  // the defaults: no target to clear
    EXPECT_EQ(s->colour_target, nullptr);
    EXPECT_NE(s->clear_colour[0], 1.0f);
  }
  // Both scenes have to be closed again, or whatever is drawn next would land in a shadow scene.
  EXPECT_EQ(nglGetCurrentScene(), nglGetRootScene());
}

TEST_F(Shadows, TheSceneCallbacksMarkTheShadowPassAndKeepTheMatrix) {
  key_light(vector3d(0, 1, 0));
  camera_at(vector3d(0, 10, 0), vector3d(0, 0, 1), vector3d(0, 1, 0));
  shadow_scenes_render();
  // The callback argument carries the cascade's index in the pointer value itself; it is not an
  // address to follow.
  void* cascade1 = reinterpret_cast<void*>(uintptr_t{1});
  shadow_scene_pre_render(cascade1);
  EXPECT_EQ(shadow_pass_active, 1);
  EXPECT_EQ(g_shadow_fade.scene, shadow_scenes[1]);
  // With a = 20 and c = 16.4 the first factor is 1 / 3.6 and the third 16.4 / 3.6, so distance x
  // first - third runs from 0 at 16.4 to 1 at 20. The second and fourth do the same between 94.136
  // and 114.8.
  EXPECT_FLOAT_EQ(g_shadow_fade.factors.x, 1.0f / (20.0f - 16.4f));
  EXPECT_FLOAT_EQ(g_shadow_fade.factors.w, 94.136f / (114.8f - 94.136f));
  const matrix4x4& w = nglGetSceneWorldToTarget(shadow_scenes[1]);
  EXPECT_FLOAT_EQ(shadow_matrices[1].m[3][2], w.m[3][2]);
  shadow_scene_post_render(cascade1);
  EXPECT_EQ(shadow_pass_active, 0);
  // Both cascades are bounded by that scene, out to the two far distances.
  EXPECT_EQ(g_shadow_cascades[0].scene, shadow_scenes[1]);
  EXPECT_EQ(g_shadow_cascades[1].scene, shadow_scenes[1]);
  EXPECT_FLOAT_EQ(g_shadow_cascades[0].far_distance, 20.0f);
  EXPECT_FLOAT_EQ(g_shadow_cascades[1].far_distance, 114.8f);
  // The records still point at scenes of this frame. A later sphere test expects the answer 0 from
  // records without a scene, so they are cleared here.
  g_shadow_cascades[0] = g_shadow_cascades[1] = shadow_cascade_record{};
}

// The receivers' texture matrices are taken from the cascade's world-to-
// target matrix (view, projection, viewport and flip), not from view x
// projection: the shadow scenes' viewport is far from the default.
TEST_F(Shadows, ReceiversMapThroughTheCascadesWorldToTargetAndTheBias) {
  key_light(vector3d(0.3f, 1, 0.2f));
  camera_at(vector3d(5, 10, -3), vector3d(0, 0, 1), vector3d(0, 1, 0));
  shadow_scenes_render();
  // The bias matrices are normally written by shadow_targets_setup, which needs a device. This
  // test fills them by hand and puts the old values back at the end.
  const matrix4x4 saved_bias[2] = {shadow_bias_matrices[0], shadow_bias_matrices[1]};
  shadow_bias_matrices[0].set_identity();
  shadow_bias_matrices[0].m[0][0] = 0.5f, shadow_bias_matrices[0].m[1][1] = -0.5f;
  shadow_bias_matrices[0].m[3][0] = shadow_bias_matrices[0].m[3][1] = 0.5f;
  shadow_bias_matrices[1] = shadow_bias_matrices[0];
  for (uintptr_t k : {0u, 1u}) {
    // The pre-render callback stores the cascade's matrix that the filler reads below; the
    // post-render one lowers the pass flag again.
    shadow_scene_pre_render(reinterpret_cast<void*>(k));
    shadow_scene_post_render(reinterpret_cast<void*>(k));
  }
  matrix4x4 object;
  object.set_identity();
  // A pure move by (2, 1, 4), which takes the point p = (0.5, -0.25, 1.5) to world = (2.5, 0.75,
  // 5.5).
  object.m[3][0] = 2.0f, object.m[3][1] = 1.0f, object.m[3][2] = 4.0f;
  // If this column were read, w would grow by 9 x 0.5 = 4.5 and the comparisons below would fail.
  object.m[0][3] = 9.0f;  // the w column is not read
  kind_images::qn_phatchar_vs image;
  shadow_put_cascade_matrices_vs212(image, object);
  const vector3d p(0.5f, -0.25f, 1.5f), world(2.5f, 0.75f, 5.5f);
  for (uint32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    nglScene* s = shadow_scenes[k];
    ASSERT_NE(s, nullptr);
    matrix4x4 texture_space;
    for (int r = 0; r < 4; ++r) {
      // Each cascade takes four slots, one per matrix row: 212 to 215 for cascade 0 and 216 to 219
      // for cascade 1.
      const vector4& v = image.slot[212 + 4 * k + r];
      texture_space.m[r][0] = v.x, texture_space.m[r][1] = v.y, texture_space.m[r][2] = v.z, texture_space.m[r][3] = v.w;
    }
    const vector4 got = transform(texture_space, p);
    const vector4 target = transform(s->world_to_target, world);
    // The bias written out by hand. The offset of 0.5 is multiplied by w, so it stays right before
    // any division, and y changes sign because v runs down.
    const vector4 want(0.5f * target.x + 0.5f * target.w, -0.5f * target.y + 0.5f * target.w, target.z, target.w);
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
    EXPECT_NEAR(got.w, want.w, 1e-4f);
    // Works out the same point through view x projection and requires a clearly different result.
    // Without that gap the checks above could not tell which of the two matrices was used.
    matrix4x4 view_projection;
    nglMatrixMul(view_projection, s->view, s->projection);
    const vector4 clip = transform(view_projection, world);
    EXPECT_GT(std::fabs(0.5f * clip.x + 0.5f * clip.w - want.x) + std::fabs(-0.5f * clip.y + 0.5f * clip.w - want.y),
              1e-2f);
  }
  shadow_matrices[0] = shadow_matrices[1] = matrix4x4{};
  shadow_bias_matrices[0] = saved_bias[0], shadow_bias_matrices[1] = saved_bias[1];
  g_shadow_cascades[0] = g_shadow_cascades[1] = shadow_cascade_record{};
}

// The fade factors are quotients formed in double and rounded once; these
// inputs give other bits when divided in float.
TEST(ShadowFade, TheFactorsAreFormedInDouble) {
  const float a = 21.48f, b = 114.8f, c = 0.144f, d = 94.136f;
  shadow_cascades_set_ranges(a, b, c, d, nullptr);
  // One double operand makes the whole expression double, so the casts below are the one place
  // where the expected quotients are rounded.
  const double ac = static_cast<double>(a) - c;
  EXPECT_EQ(g_shadow_fade.factors.x, static_cast<float>(1.0 / ac));
  EXPECT_EQ(g_shadow_fade.factors.z, static_cast<float>(c / ac));
  EXPECT_NE(g_shadow_fade.factors.x, 1.0f / (a - c));
  EXPECT_NE(g_shadow_fade.factors.z, c / (a - c));
  EXPECT_EQ(g_shadow_cascades[0].far_distance, a);
  EXPECT_EQ(g_shadow_cascades[1].far_distance, b);
  g_shadow_fade = shadow_fade_values{};
  g_shadow_cascades[0] = g_shadow_cascades[1] = shadow_cascade_record{};
}

// The cube |x|, |y|, |z| <= 1 as six planes (normal, distance), inside when
// normal . p >= distance; and the same cube moved 10 along x.
void cube_planes(vector4* planes, float shift) {
  const vector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    // The shift enters the two x planes with opposite signs: for 10 they become x >= 9 and -x >=
    // -11, which leaves 9 to 11. The array needs room for six planes.
    const float along = i == 0 ? shift : 0.0f;
    planes[2 * i] = vector4(axes[i].x, axes[i].y, axes[i].z, along - 1.0f);
    planes[2 * i + 1] = vector4(-axes[i].x, -axes[i].y, -axes[i].z, -along - 1.0f);
  }
}

TEST_F(Shadows, SphereTestsAnswerABitPerCascadeWhileShadowsAreOn) {
  vector4 a[6], b[6];
  cube_planes(a, 0.0f);
  cube_planes(b, 10.0f);
  g_world_view.shadows_enabled = true;
  struct row {
    vector3d centre;
    float radius;
    uint32_t bits;
  } rows[] = {
      {{0, 0, 0}, 0.1f, 1}, {{10, 0, 0}, 0.1f, 2}, {{5, 0, 0}, 4.0f, 3},
      {{2, 0, 0}, 1.0f, 1},  // touching counts as not outside
      {{2.1f, 0, 0}, 1.0f, 0}, {{0, 0, 3}, 1.5f, 0},
  };
  // For the sphere at x = 5 with radius 4, the near side of the second cube gives 5 - 9 + 4 = 0
  // and the far side of the first -5 + 1 + 4 = 0. Neither is below 0, so both bits are set. At x =
  // 2.1 with radius 1 the first cube gives -0.1, which is outside.
  for (const row& r : rows)
    EXPECT_EQ(shadow_frusta_test_sphere(r.centre, r.radius, a, b), r.bits) << r.centre.x << " " << r.radius;

  // The cascades' test reads the planes of their scenes; without one, 0.
  EXPECT_EQ(shadow_cascades_test_sphere(vector3d(0, 0, 0), 0.1f), 0u);
  static nglScene scene_a, scene_b;
  std::copy(a, a + 6, scene_a.frustum);
  std::copy(b, b + 6, scene_b.frustum);
  g_shadow_cascades[0] = shadow_cascade_record{20.0f, &scene_a};
  g_shadow_cascades[1] = shadow_cascade_record{114.8f, &scene_b};
  EXPECT_EQ(shadow_cascades_test_sphere(vector3d(5, 0, 0), 4.0f), 3u);
  EXPECT_EQ(shadow_cascades_test_sphere(vector3d(10, 0, 0), 0.5f), 2u);
  // The planes are still in place, so a zero from here on can come from the switch alone.
  g_world_view.shadows_enabled = false;
  EXPECT_EQ(shadow_cascades_test_sphere(vector3d(5, 0, 0), 4.0f), 0u);
  EXPECT_EQ(shadow_frusta_test_sphere(vector3d(0, 0, 0), 0.1f, a, b), 0u);
  g_shadow_cascades[0] = g_shadow_cascades[1] = shadow_cascade_record{};
}

// A device whose readable depth is RAWZ makes the targets but keeps
// shadows off, so every sphere test answers 0.
TEST(ShadowTargets, ARawzDepthDeviceKeepsShadowsOff) {
  twl_control_reset();
  user_control_reset();
  HWND window = platform::create_test_render_window(64, "shadow targets");
  const ngl_video_mode saved_mode = nglVideoMode;
  const bool saved_windowed = ngl_is_windowed();
  nglSetWindowed(true);
  nglSetVideoMode(64, 48, false);
  const bool saved = g_world_view.shadows_enabled;
  for (bool rawz : {false, true}) {
    // The formats have to be set before the device starts, because its readable depth format is
    // probed during initialisation.
    d3d9_control_set_depth_formats(rawz ? std::vector<D3DFORMAT>{D3DFMT_RAWZ} : std::vector<D3DFORMAT>{D3DFMT_INTZ});
    ASSERT_TRUE(nglSetWindowAndInit(window));
    shadow_targets_setup();
    EXPECT_NE(g_shadow_targets.depth[1], nullptr);
    EXPECT_EQ(g_world_view.shadows_enabled, !rawz);
    EXPECT_FLOAT_EQ(shadow_bias_matrices[1].m[1][1], -0.5f);
    EXPECT_FLOAT_EQ(shadow_bias_matrices[1].m[3][0], 0.5f);
    vector4 all[6];
    // Each plane asks for y >= -1000, which the sphere at the origin meets by far, so the result
    // depends on whether shadows are on.
    for (vector4& p : all) p = vector4(0, 1, 0, -1000.0f);
    EXPECT_EQ(shadow_frusta_test_sphere(vector3d(0, 0, 0), 1.0f, all, all), rawz ? 0u : 3u);
    // The targets are released while the device that made them still exists.
    shadow_targets_release();
    nglShutdown();
  }
  // The format probed at start-up outlives the shut-down: probe once more on
  // the device's own formats, so a later set-up is not left with RAWZ.
  d3d9_control_set_depth_formats({});
  ASSERT_TRUE(nglSetWindowAndInit(window));
  nglShutdown();
  nglVideoMode = saved_mode;
  nglSetWindowed(saved_windowed);
  g_world_view.shadows_enabled = saved;
  user_control_reset();
  twl_control_reset();
}

TEST(ShadowVisitor, KeepsEachEntityOnceAndAtMost1536) {
  entity_handle_table_init();
  std::vector<std::unique_ptr<entity>> many;
  for (int i = 0; i < 1540; ++i) many.push_back(std::make_unique<entity>(string_hash(0x100u + i), 0));
  const uint32_t slot = entity_query_buffer_acquire(false);
  // The visitor contains its array of 1536 pointers, so it is put on the heap rather than the
  // stack.
  auto visitor = std::make_unique<shadow_visitor>(slot);
  EXPECT_EQ(visitor->visit(many[0].get()), 0u);
  EXPECT_EQ(visitor->visit(many[0].get()), 0u);  // met again in another cell
  EXPECT_EQ(visitor->count, 1u);
  // The first entity is offered a third time here. The other 1539 would bring the count to 1540,
  // so the last four are turned away; those kept stay in the order they were first met.
  for (auto& e : many) visitor->visit(e.get());
  EXPECT_EQ(visitor->count, shadow_caster_capacity);
  EXPECT_EQ(visitor->casters[1], many[1].get());
  entity_query_buffer_release(slot, false);
}

// An entity that counts its shadow draws and the scenes it was given.
class shadow_counting_entity : public entity {
 public:
  explicit shadow_counting_entity(uint32_t id) : entity(string_hash(id), 0) {}
  void render_scenes(nglScene* a, nglScene* b) override {
    ++draws;
    first = a;
    second = b;
  }
  int draws = 0;
  nglScene* first = nullptr;
  nglScene* second = nullptr;
};

// The visiting lambda below captures nothing and reaches its entities through this pointer, which
// borrows a vector local to the test and is cleared at the end.
std::vector<entity*>* walk_entities = nullptr;
int polygon_points = 0;

TEST_F(Shadows, TheCastersNearTheVisibleRegionsDrawTheirShadowIntoBothScenesOnce) {
  entity_handle_table_init();
  shadow_counting_entity near_a(0x501), near_b(0x502);
  std::vector<entity*> entities = {&near_a, &near_b, &near_a};  // near_a stands in two cells
  walk_entities = &entities;
  region_record_services services = region_records();
  // The region pointer does not lead to a real region, so the loaded check is replaced by one that
  // looks at the pointer alone.
  services.is_loaded = [](const region* r) { return r != nullptr; };
  // Hands over the whole list whatever the polygon covers, keeping just its point count; the test
  // is about what happens to entities once collected.
  services.visit_entities_in_polygon = [](region*, const ground_polygon& polygon, subdivision_visitor& visitor) {
    polygon_points = static_cast<int>(polygon.count);
    for (entity* e : *walk_entities) visitor.visit(e);
  };
  scoped_install<region_record_services> installed(region_records, services);
  frame_render_data data;
  frame_render_data* saved = g_frame_render_data;
  g_frame_render_data = &data;
  data.visible_regions.push_back(visible_region_record{render_camera.camera_region, nullptr, {}});

  key_light(vector3d(0.5f, 0.8f, 0.3f));
  camera_at(vector3d(0, 10, 0), vector3d(0, -0.6f, 0.8f), vector3d(0, 0.8f, 0.6f));
  // The frustum is taken from the camera first, because building the shadow scenes leaves a light
  // camera in the world view. The casters come last since they draw into those scenes.
  view_frustum_update();
  shadow_scenes_render();
  shadow_casters_render();
  // One draw although the list offers this entity twice: the visitor drops the repeat, and a
  // single call receives both scenes.
  EXPECT_EQ(near_a.draws, 1);
  EXPECT_EQ(near_b.draws, 1);
  EXPECT_EQ(near_a.first, shadow_scenes[0]);
  EXPECT_EQ(near_a.second, shadow_scenes[1]);
  // The ground polygon, offered again shifted towards the light.
  EXPECT_GT(polygon_points, 0);
  // The building LODs went into both shadow scenes.
  const std::vector<std::string> calls = ngl_call_names(ngl_current_frame());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "lod_building_render[render_shadows0](0)"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "lod_building_render[render_shadows1](0)"), calls.end());
  // The installed data is local to this test, so the global must not keep pointing at it.
  g_frame_render_data = saved;
  walk_entities = nullptr;
}

}  // namespace
