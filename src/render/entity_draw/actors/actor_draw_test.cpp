/*
 * Draws actors through render and render_scenes and checks the mesh adds that reach the render
 * lists: transform, record, parameter keys, scene and order. The fixture hands out actors that
 * share one mesh, g_state stands for what the draw asks of the game, and meshes() gives the adds
 * back. Adds pile up until ngl_reset_frame, so the looping tests call it before each row.
 */
#include "render/entity_draw/actors/actor_draw.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "render/entity_draw/entity_draw_test_support.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {

using namespace entity_draw_test;

class ActorDraw : public draw_fixture {
 protected:
  // The mesh belongs to the fixture, so the actors let go of it first. They live on until owned_
  // is destroyed after TearDown, and their destructors then find a null mesh.
  void TearDown() override {
    for (actor* a : made_) a->mesh = nullptr;
    draw_fixture::TearDown();
  }
  // A fresh actor per call, so a row starts without the flags or scale of the row before. Variant
  // 7 and seed 99 are marks to look for in the parameter block.
  actor& make(uint32_t flags = drawable, const matrix4x4& po = at(1, 2, 3)) {
    auto* a = new actor(string_hash("a"), flags);
    owned_.emplace_back(a);
    made_.push_back(a);
    a->mesh = &mesh_;
    a->set_abs_po(po);
    a->render_variant = 7;
    a->random_seed = 99;
    return *a;
  }
  nglMesh mesh_ = make_mesh("body");
  std::vector<std::unique_ptr<actor>> owned_;
  std::vector<actor*> made_;
};

TEST_F(ActorDraw, OpaqueActorAddsItsMeshWithItsWordsAndNoTint) {
  actor& a = make();
  a.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const ngl_mesh_add& add = meshes()[0];
  EXPECT_EQ(add.mesh, &mesh_);
  EXPECT_FLOAT_EQ(add.transform.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(add.transform.m[3][2], 3.0f);
  ASSERT_TRUE(add.has_record);
  EXPECT_EQ(add.record.flags, 0u);
  EXPECT_FLOAT_EQ(add.record.scale[0], 1.0f);
  EXPECT_EQ(param(add, mesh_param.variant), 7u);
  EXPECT_EQ(param(add, mesh_param.seed), 99u);
  EXPECT_TRUE(has_param(add, mesh_param.lights));
  EXPECT_TRUE(has_param(add, mesh_param.region));
  EXPECT_FALSE(has_param(add, mesh_param.tint));
  EXPECT_FALSE(has_param(add, mesh_param.technique));
  EXPECT_FALSE(has_param(add, mesh_param.fx));
  EXPECT_FALSE(add.keyed);
}

TEST_F(ActorDraw, ScaledRowsGoIntoTheRecordAndTheTransformIsNormalised) {
  matrix4x4 po = at(0, 0, 0);
  // Row 0 is now 0.5 long. The draw moves that length into scale[0] and leaves a row of length 1.
  po.m[0][0] = 0.5f;
  po.m[1][3] = 0.25f;  // a stray w is forced to 0 in place
  actor& a = make(drawable, po);
  a.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const ngl_mesh_add& add = meshes()[0];
  EXPECT_EQ(add.record.flags, static_cast<uint32_t>(mesh_instance_scaled));
  EXPECT_FLOAT_EQ(add.record.scale[0], 0.5f);
  EXPECT_FLOAT_EQ(add.record.scale[1], 1.0f);
  // Scale taken from the rows leaves the fourth value at 0; the render scale case below expects 1.
  EXPECT_FLOAT_EQ(add.record.scale[3], 0.0f);
  EXPECT_FLOAT_EQ(add.transform.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(a.world_po->m[1][3], 0.0f);

  // A render scale alone sets the flag and keeps w.
  ngl_reset_frame();
  actor& b = make();
  b.set_render_scale(vector3d(2, 2, 2));
  // The z factor works on the placed z alone: 3 × 0.5 = 1.5, while scale[0] stays 2.
  b.set_render_z_factor(0.5f);
  b.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_EQ(meshes()[0].record.flags, static_cast<uint32_t>(mesh_instance_scaled));
  EXPECT_FLOAT_EQ(meshes()[0].record.scale[0], 2.0f);
  EXPECT_FLOAT_EQ(meshes()[0].record.scale[3], 1.0f);
  EXPECT_FLOAT_EQ(meshes()[0].transform.m[3][2], 1.5f);
}

TEST_F(ActorDraw, AlphaDecidesTintTechniqueAndSkip) {
  struct row {
    float fade;
    bool drawn;
    float tint_alpha;
    bool translucent;
  };
  // The rows sit on both sides of two limits. 0.995 has a tint but counts as opaque, with its
  // alpha raised to 1; 0.99 is already translucent. 1/255 is still drawn, and half of it adds
  // nothing.
  const row rows[] = {
      {0.995f, true, 1.0f, false},
      {0.99f, true, 0.99f, true},
      {0.5f, true, 0.5f, true},
      {1.0f / 255.0f, true, 1.0f / 255.0f, true},
      {0.5f / 255.0f, false, 0, false},
  };
  for (const row& r : rows) {
    ngl_reset_frame();
    actor& a = make();
    a.render(r.fade);
    ASSERT_EQ(meshes().size(), r.drawn ? 1u : 0u) << r.fade;
    if (!r.drawn) continue;
    const ngl_mesh_add& add = meshes()[0];
    ASSERT_TRUE(has_param(add, mesh_param.tint));
    EXPECT_FLOAT_EQ(param_floats(add, mesh_param.tint)[3], r.tint_alpha) << r.fade;
    EXPECT_FLOAT_EQ(param_floats(add, mesh_param.tint)[0], 1.0f);
    EXPECT_EQ(param(add, mesh_param.technique), r.translucent ? string_hash("translucent").value : 0u) << r.fade;
  }
}

TEST_F(ActorDraw, SkipTestsDrawNothing) {
  // The window ends at 100 and the clock stands at noon, 43200, so it is shut.
  time_of_day_window closed{0, 100, 0};
  struct row {
    uint32_t flags;
    uint32_t flags2_extra;
    bool window;
  };
  // Each row fails one test and passes the others, so a mesh in the list points to the test that
  // let it through.
  const row rows[] = {
      {drawable & ~entity_base::flag_visible, 0, false},
      {drawable & ~entity_base::flag_shown, 0, false},
      {drawable & ~entity_base::flag_spawn_passed, 0, false},
      {drawable, entity_base::flags2_suspended, false},
      {drawable, 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.flags << " " << r.flags2_extra << " " << r.window);
    ngl_reset_frame();
    actor& a = make(r.flags);
    a.flags = (a.flags & ~drawable) | r.flags;  // construction passes the spawn roll itself
    a.flags2 |= r.flags2_extra;
    if (r.window) a.extra_block = &closed;
    a.render(1.0f);
    EXPECT_TRUE(meshes().empty());
    // The window is a local while the actor lives as long as the fixture, so the pointer must not
    // stay behind.
    a.extra_block = nullptr;
  }
}

// The pass scenes ask the same window: closed at noon, nothing goes into
// either scene; open, the mesh goes into both.
TEST_F(ActorDraw, PassScenesSkipAnActorWhoseWindowIsClosed) {
  time_of_day_window closed{0, 100, 0}, open{40000, 50000, 0};
  nglScene* a = ngl_create_scene("pass a");
  nglScene* b = ngl_create_scene("pass b");
  actor& body = make();
  body.extra_block = &closed;
  body.render_scenes(a, b);
  EXPECT_TRUE(meshes().empty());
  body.extra_block = &open;
  body.render_scenes(a, b);
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_EQ(meshes()[0].scene, "pass a");
  EXPECT_EQ(meshes()[1].scene, "pass b");
  body.extra_block = nullptr;
}

TEST_F(ActorDraw, WindowFadeScalesTheTintWhileFadingIn) {
  time_of_day_window w{43000, 50000, 400};  // fading in at noon: (43200 − 43000) / 400
  actor& a = make();
  a.extra_block = &w;
  a.flags2 |= 0x20;
  a.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  // The window's 200 / 400 times the caller's fade of 1.
  EXPECT_FLOAT_EQ(param_floats(meshes()[0], mesh_param.tint)[3], 0.5f);
  a.extra_block = nullptr;
}

TEST_F(ActorDraw, TrafficVehicleCarriesItsPaint) {
  g_state.has_traffic = true;
  g_state.traffic = 0xFFFF8000u;  // r 255, g 128, b 0
  actor& a = make();
  a.render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const float* paint = param_floats(meshes()[0], mesh_param.paint);
  ASSERT_NE(paint, nullptr);
  EXPECT_FLOAT_EQ(paint[0], 1.0f);
  EXPECT_FLOAT_EQ(paint[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(paint[2], 0.0f);
  EXPECT_FLOAT_EQ(paint[3], 1.0f);
}

TEST_F(ActorDraw, HeroTargetIsOutlinedInTwoPassesBeforeItsNormalDraw) {
  actor& a = make(drawable | flags_lock_on_target, at(10, 0, 0));
  // The target is matched by handle. The lock-on flag alone does not outline, as the third row of
  // HighlightRules shows.
  g_state.target = a.handle;
  a.render(1.0f);
  ASSERT_EQ(meshes().size(), 3u);
  EXPECT_TRUE(meshes()[0].keyed);
  EXPECT_EQ(meshes()[0].key, highlight_key_zprime);
  EXPECT_EQ(meshes()[1].key, highlight_key_outline);
  EXPECT_TRUE(meshes()[0].record.flags & mesh_instance_highlight);
  EXPECT_TRUE(has_param(meshes()[0], mesh_param.fx));
  // The normal draw comes last and must not inherit the highlight flag or the fx value of the
  // passes.
  EXPECT_FALSE(meshes()[2].keyed);
  EXPECT_FALSE(meshes()[2].record.flags & mesh_instance_highlight);
  EXPECT_FALSE(has_param(meshes()[2], mesh_param.fx));
  // 10 from the camera: half the colour.
  const float* c = param_floats(meshes()[0], mesh_param.highlight);
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[3], 0.5f);
}

TEST_F(ActorDraw, HighlightRules) {
  actor hero(string_hash("hero"), drawable);
  // Hero at the origin and actor at x = 25 are 25 apart, which a radius of 30 takes in and 20
  // leaves out.
  hero.set_abs_po(at(0, 0, 0));
  g_game_state.hero = &hero;
  struct row {
    bool all;
    float radius;
    bool target;
    uint32_t state;
    bool game_camera;
    float colour_a;
    bool outlined;
  };
  // Each refused row differs in one thing from a row that outlines.
  const row rows[] = {
      {false, 0, true, 0, true, 1, true},
      {false, 0, true, 2, true, 1, false},    // the hero's state blocks it
      {false, 0, false, 0, true, 1, false},
      {true, 30, false, 0, true, 1, true},    // within the radius
      {true, 20, false, 0, true, 1, false},
      {false, 0, true, 0, false, 1, false},   // another camera
      {false, 0, true, 0, true, 0, false},    // no colour
  };
  for (const row& r : rows) {
    ngl_reset_frame();
    actor& a = make(drawable | flags_lock_on_target, at(25, 0, 0));
    g_state.highlight_all = r.all;
    g_state.highlight_radius = r.radius;
    g_state.target = r.target ? a.handle : 0;
    g_state.state_word = r.state;
    g_state.game_camera = r.game_camera;
    g_state.highlight[3] = r.colour_a;
    a.render(1.0f);
    // Three adds are the two outline passes and the normal draw. A refused highlight still leaves
    // the actor its own mesh.
    EXPECT_EQ(meshes().size(), r.outlined ? 3u : 1u);
    if (r.outlined) {
      // 25 from the camera: the full colour.
      EXPECT_FLOAT_EQ(param_floats(meshes()[0], mesh_param.highlight)[0], 1.0f);
    }
  }
}

}  // namespace
