/*
 * Checks how a light becomes a render record: light_submit allocates it, light_record_build fills
 * it, and the rejections decide whether it reaches the render list. Those steps read process-wide
 * state (the frame, the view planes, the occlusion view and the game clock), so the fixture resets
 * the first three around each test and tests that need a particular clock install one. Tests of
 * derived values alone call light_record_build on a local record, which bypasses the rejections.
 */
#include "render/lights/light_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "render/render_game_services.h"
#include "render/lights/light_utilities.h"
#include "render/lights/qn3_light.h"
#include "render/lights/view_culling.h"
#include "render/materials/flicker.h"
#include "render/ngl/ngl.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/city/occlusion/occlusion_state.h"

namespace {

// A white light of intensity 1 at the origin with identity axes.
qn3_light make_light() {
  qn3_light l;
  // Zero is the neutral value for the rest: no projected light, no projector, radius 0 (no view
  // plane test) and no width, height or depth, which leaves the projection unscaled. Each test
  // sets only what it is about.
  std::memset(&l, 0, sizeof(l));
  l.colour[0] = l.colour[1] = l.colour[2] = l.colour[3] = 1.0f;
  l.intensity = 1.0f;
  l.x_axis[0] = 1.0f;
  l.y_axis[1] = 1.0f;
  l.z_axis[2] = 1.0f;
  return l;
}

// A zero plane puts every point at signed distance 0, so no light with a positive radius falls
// outside it.
const vector4 no_planes[view_plane_count] = {};

struct light_record_test : ::testing::Test {
  void SetUp() override {
    ngl_reset_frame();
    set_current_view_planes(no_planes);
    // The occlusion test reads the view the last render-data job set up; an
    // empty one hides nothing.
    static const occlusion_view empty{};
    // The view is a global, so a copy is kept here for TearDown to put back.
    saved_occlusion = g_occlusion_view;
    g_occlusion_view = empty;
  }
  void TearDown() override {
    g_occlusion_view = saved_occlusion;
    set_current_view_planes(no_planes);
    ngl_reset_frame();
  }
  occlusion_view saved_occlusion{};
  size_t light_adds() const {
    size_t n = 0;
    // Both the list number and the flags must match, so a record added with other flags is not
    // counted.
    for (const ngl_list_add& add : ngl_current_frame().lists)
      if (add.kind == light_render_list && add.flags == light_render_list_flags) ++n;
    return n;
  }
};

TEST(light_sort_key, is_the_double_tempering_of_the_address) {
  EXPECT_EQ(light_sort_key(reinterpret_cast<const void*>(uintptr_t{0x12345678})), 0x3bfb3b3au);
  EXPECT_EQ(light_sort_key(reinterpret_cast<const void*>(uintptr_t{0x12345680})), 0x97b63748u);
  // Tempering is made of shifts, masks and exclusive ors, which turn 0 into 0.
  EXPECT_EQ(light_sort_key(nullptr), 0u);
}

TEST_F(light_record_test, two_lights_get_different_keys_and_each_keeps_its_own_every_frame) {
  qn3_light a = make_light();
  qn3_light b = make_light();
  light_render_record* ra = light_submit(a, 0);
  light_render_record* rb = light_submit(b, 0);
  ASSERT_NE(ra, nullptr);
  ASSERT_NE(rb, nullptr);
  // The tempering steps are invertible, so two lights at different addresses cannot share a key.
  EXPECT_NE(ra->sort_key, rb->sort_key);
  EXPECT_EQ(ra->sort_key, light_sort_key(&a));
  // ra lives in the frame's memory, so after this the new key is compared with a fresh hash, not
  // with ra.
  nglPresent();
  light_render_record* again = light_submit(a, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->sort_key, light_sort_key(&a));
}

TEST_F(light_record_test, the_record_carries_the_light_scaled_by_its_intensity) {
  qn3_light l = make_light();
  l.colour[0] = 0.5f;
  l.colour[3] = 0.25f;
  l.intensity = 2.0f;
  l.range[0] = 3.0f;
  l.range[1] = 0.0f;  // no view test
  l.switches[1] = 1;
  // Mode 4 picks the fifth entry of the address-mode table, 0x1010100; 9 is past its eight entries
  // and gives 0.
  l.modes[0] = 4;
  l.modes[1] = 9;  // no such mode
  l.light_word = 0xABCD;
  l.last_param = 77;
  l.params[5] = 0x5555;
  l.position[0] = 4.0f;
  scoped_install<render_game_services> clock{render_game, {[] { return 12.5f; }, nullptr}};

  light_render_record* r = light_submit(l, 0xBEEF);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
  // Bit 0 comes from the first range value, 3, and bit 1 from switches[1]; switches[2] is 0, so
  // bit 2 stays clear.
  EXPECT_EQ(r->flags, 1u | 2u);
  EXPECT_FLOAT_EQ(r->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(r->colour[1], 2.0f);
  // Alpha is scaled like the other channels: 0.25 times 2.
  EXPECT_FLOAT_EQ(r->colour[3], 0.5f);
  EXPECT_EQ(r->argument, 0xBEEFu);
  EXPECT_EQ(r->mode_codes[0], 0x1010100u);
  EXPECT_EQ(r->mode_codes[1], 0u);
  EXPECT_EQ(r->light_word, 0xABCDu);
  EXPECT_EQ(r->last_param, 77u);
  EXPECT_EQ(r->params[5], 0x5555u);
  EXPECT_FLOAT_EQ(r->time, 12.5f);
  EXPECT_FLOAT_EQ(r->world.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(r->world.m[3][3], 1.0f);
  ASSERT_EQ(ngl_current_frame().lists.size(), 1u);
  EXPECT_EQ(ngl_current_frame().lists[0].record, r);
  EXPECT_EQ(ngl_current_frame().lists[0].kind, 5);
  EXPECT_EQ(ngl_current_frame().lists[0].flags, 0x01000000u);
}

TEST_F(light_record_test, dark_or_unlit_lights_are_never_submitted) {
  struct brightness {
    float intensity;
    float red;
    bool submitted;
  };
  // In the second case red scales to -1 times -1, or 1, which is bright enough, so only the
  // intensity test can reject it. The last scales to 0.5 times 0.2, or 0.1, whose square is at the
  // limit; the comparison is strict, so it passes.
  const brightness cases[] = {
      {0.0f, 1.0f, false},   // intensity 0
      {-1.0f, -1.0f, false}, // a negative intensity, whatever the colour
      {1.0f, 0.09f, false},  // 0.0081 below 0.01
      {1.0f, 0.1f, true},    // 0.01 is bright enough
      {0.5f, 0.2f, true},    // the scaled colour counts: 0.01
  };
  for (const brightness& c : cases) {
    ngl_reset_frame();
    qn3_light l = make_light();
    l.intensity = c.intensity;
    l.colour[0] = c.red;
    // With green and blue at 0 the brightness is the scaled red squared; alpha does not count
    // towards it.
    l.colour[1] = l.colour[2] = 0.0f;
    EXPECT_EQ(light_submit(l, 0) != nullptr, c.submitted) << c.intensity << " " << c.red;
    EXPECT_EQ(light_adds(), c.submitted ? 1u : 0u);
  }
}

TEST_F(light_record_test, a_light_is_rejected_only_when_wholly_outside_a_view_plane) {
  // The view is everything with x >= 10.
  vector4 planes[view_plane_count] = {};
  // The other planes stay zero and reject nothing, so this one alone decides.
  planes[3] = vector4(1.0f, 0.0f, 0.0f, -10.0f);
  set_current_view_planes(planes);
  struct placement {
    float x;
    float radius;
    bool submitted;
  };
  // The signed distance is x - 10, and a light goes when distance plus radius is below 0: 9.5
  // gives -0.5 + 1 = 0.5 and stays, 8 gives -2 + 1 = -1 and goes.
  const placement cases[] = {
      {12.0f, 1.0f, true},   // inside
      {9.5f, 1.0f, true},    // its sphere reaches in
      {8.0f, 1.0f, false},   // wholly outside
      {-50.0f, 0.0f, true},  // radius 0: no view test at all
  };
  for (const placement& c : cases) {
    ngl_reset_frame();
    qn3_light l = make_light();
    l.position[0] = c.x;
    l.range[1] = c.radius;
    EXPECT_EQ(light_submit(l, 0) != nullptr, c.submitted) << c.x << " " << c.radius;
    EXPECT_EQ(light_adds(), c.submitted ? 1u : 0u);
  }
}

TEST_F(light_record_test, the_projection_is_scaled_by_the_light_size_and_inverted_for_a_projected_light) {
  qn3_light l = make_light();
  l.width = 2.0f;
  l.height = 4.0f;
  l.depth = 8.0f;
  // light_record_build leaves the sort key and the argument unset, so this test must not read
  // them.
  light_render_record r;
  light_record_build(r, l);
  // The columns scale by 1 / (2 / 2) = 1 for the width, 1 / 8 = 0.125 for the depth and 1 / (4 /
  // 2) = 0.5 for the height; depth belongs to the y column.
  EXPECT_FLOAT_EQ(r.projection.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(r.projection.m[1][1], 0.125f);
  EXPECT_FLOAT_EQ(r.projection.m[2][2], 0.5f);
  EXPECT_FLOAT_EQ(r.projection.m[3][3], 1.0f);

  qn3_light projected = make_light();
  int texture = 0;
  // The build only compares this pointer with null and copies it, so any address will do.
  projected.projected = &texture;
  projected.position[0] = 10.0f;
  light_record_build(r, projected);
  EXPECT_FLOAT_EQ(r.projection.m[3][0], -10.0f);  // the world's inverse
  EXPECT_FLOAT_EQ(r.projection.m[0][0], 1.0f);    // width 0: no scaling
}

struct recording_target final : light_projector_target {
  int applied = 0;
  void apply(light_render_record& record) override {
    ++applied;
    // Differs from the light's own intensity of 1, so the scaled colour shows whether it was
    // computed before or after this call.
    record.intensity = 3.0f;
  }
};

TEST_F(light_record_test, a_projector_gets_the_record_only_once_the_light_has_started) {
  recording_target target;
  light_projector projector{0, &target};
  qn3_light l = make_light();
  l.projector = &projector;
  light_render_record r;
  light_record_build(r, l);
  EXPECT_EQ(target.applied, 1);
  EXPECT_FLOAT_EQ(r.colour[0], 3.0f);  // the colour is scaled after the projector ran

  // A negative clock means not started: the projector is passed over and the count stays at 1.
  scoped_install<render_game_services> early{render_game, {[] { return -1.0f; }, nullptr}};
  light_record_build(r, l);
  EXPECT_EQ(target.applied, 1);
  light_projector empty{0, nullptr};
  l.projector = &empty;
  light_record_build(r, l);  // nothing to hand it to
  // Every build copies the intensity from the light again, so the 3 written by the first one is
  // gone.
  EXPECT_FLOAT_EQ(r.intensity, 1.0f);
}

TEST_F(light_record_test, an_animation_that_darkens_the_light_keeps_it_off_the_list) {
  // The nodes' curves: intensity x 0, or the colour x 0.05 (scaled colour
  // 0.05 squared is below 0.01), or x 0.5 (kept).
  float zero[] = {0.0f};
  key_color dim[] = {{0.05f, 0.05f, 0.05f, 1.0f}};
  key_color half[] = {{0.5f, 0.5f, 0.5f, 1.0f}};
  IntensityFlicker off;
  off.rate = off.end = 0.0f;
  SimpleFlicker tint;
  tint.rate = tint.end = 0.0f;
  LightBehavior behaviour{0, nullptr, 0};
  light_behavior_projector target(&behaviour);
  light_projector projector{0, &target};
  qn3_light l = make_light();
  l.projector = &projector;

  struct row {
    Flicker* root;
    bool submitted;
  } rows[] = {{nullptr, true}, {&off, false}, {&tint, false}};
  // rows holds the flickers' addresses, so keys attached here still take effect in the loop. The
  // dim tint gives 3 times 0.05 squared, 0.0075, which is under the 0.01 limit.
  off.keys.count = 1;
  off.keys.data = zero;
  tint.keys.count = 1;
  tint.keys.data = dim;
  for (const row& r : rows) {
    ngl_reset_frame();
    // The projector target was given the behaviour's address, so changing the root is enough to
    // switch animations.
    behaviour.root = r.root;
    EXPECT_EQ(light_submit(l, 0) != nullptr, r.submitted);
    EXPECT_EQ(light_adds(), r.submitted ? 1u : 0u);
  }
  // Half brightness gives 3 times 0.25, or 0.75, well above the limit.
  tint.keys.data = half;
  behaviour.root = &tint;
  EXPECT_NE(light_submit(l, 0), nullptr);
  // The key arrays are locals, so the flickers let go of them before being destroyed.
  off.keys.count = tint.keys.count = 0;
  off.keys.data = nullptr;
  tint.keys.data = nullptr;
}

}  // namespace
