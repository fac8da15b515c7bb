/*
 * Loads conglomerates from a written image, draws them and checks the mesh adds that the draw
 * leaves behind, mostly by their order and count. building() describes the image, load() turns it
 * into a live object and lends it meshes owned by the fixture, and the tests then call render,
 * render_scenes or the flare draw directly. Since the recorded adds pile up until ngl_reset_frame,
 * a test that draws more than once resets before the next draw it wants to count. Some tests also
 * swap entries of the render services to feed in an override mesh, an open zoom map or morph
 * weights.
 */
#include "render/entity_draw/actors/conglomerate_draw.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/conglomerate/conglomerate.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "render/entity_draw/entity_draw_test_support.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/render_game_services.h"

namespace {

using namespace entity_draw_test;

constexpr uint32_t own_id = 5000;

// A conglomerate at (0, 0, 30) with two bones and three members: a plain
// entity (150), an actor (200) and a hidden actor (250).
conglomerate_image_contents building(const char* class_name = "entity", uint32_t bones = 2) {
  conglomerate_image_contents c;
  c.base.class_name = class_name;
  c.base.id = own_id;
  c.base.flags = drawable;
  c.base.position[2] = 30;
  for (uint32_t id : {150u, 200u, 250u}) {
    conglomerate_image_member m;
    m.contents.id = id;
    // Only the shown bit is taken from member 250, so its absence from the draw can be put down to
    // that flag and nothing else.
    m.contents.flags = id == 250 ? drawable & ~entity_base::flag_shown : drawable;
    // The two actor members get a mesh in load(); the plain entity 150 gets none and so adds
    // nothing to the mesh list.
    if (id != 150) {
      m.contents.class_name = "actor";
      m.contents.actor_tail = true;
    }
    // Taken before the push, so the members get the indices 0, 1 and 2 in the order of their ids.
    m.local_index = static_cast<uint16_t>(c.members.size());
    c.members.push_back(m);
  }
  for (int i = 0; i < 3; ++i) {
    c.member_world.push_back(image_matrix_at(0, 0, 30));
    c.member_local.push_back(image_matrix_at(0, 0, 0));
  }
  c.has_parents = true;
  c.parents = {255, 255, 255};
  // Bone i sits at y = i, which lets a test tell the bones apart: bone 1 must show 1.0 in m[3][1].
  for (uint32_t i = 0; i < bones; ++i) c.bone_matrices.push_back(image_matrix_at(0, static_cast<float>(i), 0));
  return c;
}

// Fixture that keeps the image buffers, the loaded conglomerates and the two meshes they borrow.
// The buffers are held through unique_ptr, so a buffer stays at its address when a test loads
// several conglomerates and the vector grows. They live until the fixture is destroyed, which is
// after TearDown has released the members.
class ConglomerateDraw : public draw_fixture {
 protected:
  conglomerate* load(const conglomerate_image_contents& contents) {
    images_.push_back(std::make_unique<fixture_buffer>(conglomerate_image_write(contents)));
    fixture_buffer& image = *images_.back();
    entity_base* e = create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0);
    conglomerate* c = as_conglomerate(e);
    // Returns null rather than asserting, because ASSERT macros need a function returning void;
    // callers check the result themselves.
    if (c == nullptr) return nullptr;
    loaded_.push_back(c);
    c->mesh = &own_mesh_;
    for (uint32_t i = 0; i < c->member_count(); ++i)
      if (c->members.data[i]->is_actor()) static_cast<actor*>(c->members.data[i])->mesh = &member_mesh_;
    return c;
  }
  void TearDown() override {
    // The meshes belong to the fixture, so the borrowed pointers are cleared before the members
    // are released. The base TearDown comes last, once no loaded object refers to them.
    for (conglomerate* c : loaded_) {
      c->mesh = nullptr;
      for (uint32_t i = 0; i < c->member_count(); ++i)
        if (c->members.data[i]->is_actor()) static_cast<actor*>(c->members.data[i])->mesh = nullptr;
      c->release_members();
    }
    draw_fixture::TearDown();
  }
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<conglomerate*> loaded_;
  nglMesh own_mesh_ = make_mesh("own");
  nglMesh member_mesh_ = make_mesh("member");
};

TEST_F(ConglomerateDraw, DrawsItsSkinnedMeshThenItsShownMembersWithOneSharedBlock) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->member_count(), 3u);
  c->render(1.0f);
  // Two adds from four candidates: the own mesh and actor 200. Entity 150 has no mesh and actor
  // 250 is not shown.
  ASSERT_EQ(meshes().size(), 2u);
  const ngl_mesh_add& own = meshes()[0];
  EXPECT_EQ(own.mesh, &own_mesh_);
  EXPECT_EQ(own.record.flags, static_cast<uint32_t>(mesh_instance_skinned));
  EXPECT_EQ(own.record.matrix_count, 2u);
  ASSERT_NE(own.record.bones, nullptr);
  EXPECT_NE(own.record.bones, c->bone_matrices.data);  // a copy in the arena
  EXPECT_FLOAT_EQ(own.record.bones[1].m[3][1], 1.0f);
  EXPECT_TRUE(own_mesh_.flags & ngl_mesh_instance_data_flag);
  // With full fade and the colour as loaded, neither a tint nor a translucent technique is needed;
  // the seed is passed even then.
  EXPECT_FALSE(has_param(own, mesh_param.tint));
  EXPECT_FALSE(has_param(own, mesh_param.technique));
  EXPECT_TRUE(has_param(own, mesh_param.seed));
  // Only the shown actor member; the hidden one is skipped.
  EXPECT_EQ(meshes()[1].mesh, &member_mesh_);
  EXPECT_FLOAT_EQ(meshes()[1].transform.m[3][2], 30.0f);
}

// A render override (a variant's merged mesh) is drawn in place of the
// conglomerate's own mesh; the members keep theirs.
TEST_F(ConglomerateDraw, ARenderOverrideIsDrawnInPlaceOfItsOwnMesh) {
  // These are static because the service entry is a plain function pointer: its lambda cannot
  // capture, but it can name statics.
  static nglMesh merged = make_mesh("merged");
  static const entity_base* overridden = nullptr;
  render_game_services s = render_game();
  s.render_override = [](const entity_base* e) -> nglMesh* { return e == overridden ? &merged : nullptr; };
  render_game.install(s);
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  overridden = c;
  c->render(1.0f);
  // Cleared because the static outlives this test, while the conglomerate it points to does not.
  overridden = nullptr;
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_EQ(meshes()[0].mesh, &merged);
  EXPECT_EQ(meshes()[1].mesh, &member_mesh_);
  // The override affects only what is drawn; the mesh stored on the conglomerate stays as it was.
  EXPECT_EQ(c->get_mesh(), &own_mesh_);
}

// load() still assigns an own mesh here, so it is the empty bone list that keeps it from being
// drawn.
TEST_F(ConglomerateDraw, WithoutBonesOnlyTheMembersAreDrawn) {
  conglomerate* c = load(building("entity", 0));
  ASSERT_NE(c, nullptr);
  c->render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_EQ(meshes()[0].mesh, &member_mesh_);
}

TEST_F(ConglomerateDraw, TintAlphaAtOneStepDrawsAndBelowLeavesOnlyMembers) {
  struct row {
    uint32_t alpha_byte;  // of the conglomerate's own colour
    float fade;
    bool own;
    bool translucent;
    float tint_alpha;
  };
  const row rows[] = {
      {1, 1.0f, true, true, 1.0f / 255.0f},
      {0, 1.0f, false, false, 0},  // its members are still drawn
      {255, 0.995f, true, false, 0.995f},  // kept as it is, and opaque
      {255, 0.99f, true, false, 0.99f},
      {255, 0.98f, true, true, 0.98f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.fade);
    // Drops the adds of the previous row, so the counts below concern this row alone.
    ngl_reset_frame();
    conglomerate* c = load(building());
    ASSERT_NE(c, nullptr);
    // The qualified call bypasses any override in conglomerate. Alpha goes in the top byte, so an
    // alpha byte of 1 gives 0x01FFFFFF.
    c->actor::set_render_color((r.alpha_byte << 24) | 0xFFFFFF);  // the own colour only
    c->render(r.fade);
    ASSERT_EQ(meshes().size(), r.own ? 2u : 1u);
    EXPECT_EQ(meshes().back().mesh, &member_mesh_);
    // Without an own mesh, entry 0 is the member, and the checks below would read the wrong add.
    if (!r.own) continue;
    EXPECT_EQ(has_param(meshes()[0], mesh_param.technique), r.translucent);
    ASSERT_TRUE(has_param(meshes()[0], mesh_param.tint));
    EXPECT_FLOAT_EQ(param_floats(meshes()[0], mesh_param.tint)[3], r.tint_alpha);
  }
}

TEST_F(ConglomerateDraw, HighlightedConglomerateDrawsBothPassesAndTargetFlare) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  // The highlight needs the conglomerate to be the current target, so both the lock-on flag and
  // the target handle are set before the update.
  c->flags |= flags_lock_on_target;
  g_state.target = c->handle;
  EXPECT_TRUE(conglomerate_update_highlight(c));
  EXPECT_TRUE(c->conglomerate_flags & conglomerate::cflag_current_target);
  c->render(1.0f);
  ASSERT_EQ(meshes().size(), 5u);  // flare, two passes, own mesh, member
  EXPECT_EQ(meshes()[0].key, flare_key);
  EXPECT_FALSE(meshes()[0].has_record);
  EXPECT_TRUE(meshes()[0].params.empty());
  EXPECT_EQ(meshes()[1].key, highlight_key_zprime);
  EXPECT_EQ(meshes()[2].key, highlight_key_outline);
  EXPECT_EQ(meshes()[1].record.flags, mesh_instance_skinned | mesh_instance_highlight);
  EXPECT_EQ(meshes()[3].record.flags, static_cast<uint32_t>(mesh_instance_skinned));

  // With no target, the next update must take back both bits it may have set, not just report
  // false.
  g_state.target = 0;
  EXPECT_FALSE(conglomerate_update_highlight(c));
  EXPECT_FALSE(c->conglomerate_flags & (conglomerate::cflag_current_target | conglomerate::cflag_highlighted));
}

TEST_F(ConglomerateDraw, FlareWidensOverSixFramesAndRestartsWhenTheHeroReturns) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  actor hero(string_hash("hero"), drawable);
  hero.set_abs_po(at(0, 0, 0));
  g_game_state.hero = &hero;
  // Draws one flare in a fresh frame and returns the x of its first corner. Each call also moves
  // the pulse on by a frame, so the number of calls matters as much as the value returned.
  auto first_x = [&] {
    ngl_reset_frame();
    conglomerate_draw_target_flare(c);
    const std::vector<ngl_vertex16> v = vertices(meshes().back());
    return v[0].x;  // −A + B: −s in hundredths along the camera's right axis
  };
  EXPECT_GE(first_x(), -3);  // (1/30 / 0.2)² ≈ 0.03
  // Four calls after the one above make five; the next is the sixth, and 6 × 1/30 s = 0.2 s brings
  // the ratio to 1 and the width to 100 hundredths.
  for (int i = 0; i < 4; ++i) first_x();
  EXPECT_NEAR(first_x(), -100, 1);  // 6 frames: full width
  EXPECT_NEAR(first_x(), -100, 1);
  const std::vector<ngl_vertex16> v = vertices(meshes().back());
  EXPECT_EQ(v[0].y, 2000);  // 20 up
  EXPECT_EQ(v[2].y, -2000);
  EXPECT_EQ(v[0].colour >> 24, 255u);  // 30 from the camera: no fade
  EXPECT_EQ((v[0].colour >> 16) & 0xFF, 255u);

  // The hero walks away and comes back: the pulse restarts.
  hero.set_abs_po(at(0, 0, -10));
  // Draws once with the hero 40 away instead of 30, so the flare sees him gone before he returns.
  // The returned width is not needed.
  first_x();
  hero.set_abs_po(at(0, 0, 0));
  EXPECT_GE(first_x(), -3);
}

TEST_F(ConglomerateDraw, VehicleFlareIsTwiceAsWide) {
  conglomerate* c = load(building("vehicle"));
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->is_vehicle());
  // One frame more than the six the pulse takes to open, so the width has settled at 2 units, or
  // 200 hundredths.
  for (int i = 0; i < 7; ++i) {
    ngl_reset_frame();
    conglomerate_draw_target_flare(c);
  }
  const std::vector<ngl_vertex16> v = vertices(meshes().back());
  EXPECT_NEAR(v[0].x, -200, 1);
}

TEST_F(ConglomerateDraw, PassMeshReplacesTheVehicleAndItsMembersInThePassScenes) {
  conglomerate* c = load(building("vehicle"));
  ASSERT_NE(c, nullptr);
  c->fade_alpha = 255;
  nglMesh model = make_mesh("model");
  nglMesh other = make_mesh("other");
  nglScene* a = ngl_create_scene("pass a");
  nglScene* b = ngl_create_scene("pass b");
  EXPECT_GE(pass_mesh_insert(c, &model), 0);
  // A second insert for the same vehicle reports success but keeps the first mesh, which is why
  // both adds below are the model.
  EXPECT_GE(pass_mesh_insert(c, &other), 0);  // the first entry stays
  c->render_scenes(a, b);
  ASSERT_EQ(meshes().size(), 2u);
  EXPECT_EQ(meshes()[0].mesh, &model);
  EXPECT_EQ(meshes()[0].scene, "pass a");
  EXPECT_EQ(meshes()[1].mesh, &model);
  EXPECT_EQ(meshes()[1].scene, "pass b");
  // Drawing into the pass scenes must not leave either one current, or later adds would land
  // there.
  EXPECT_NE(nglGetCurrentScene(), a);
  EXPECT_NE(nglGetCurrentScene(), b);

  // Without an entry its own mesh goes into both scenes, then its members.
  ngl_reset_frame();
  pass_mesh_remove(c);
  c->render_scenes(a, b);
  // Two meshes into two scenes: the own mesh goes to both before the member follows.
  ASSERT_EQ(meshes().size(), 4u);
  EXPECT_EQ(meshes()[0].mesh, &own_mesh_);
  EXPECT_EQ(meshes()[1].scene, "pass b");
  EXPECT_EQ(meshes()[2].mesh, &member_mesh_);

  // Faded below half: nothing.
  ngl_reset_frame();
  // 100 of 255 is about 0.39, under the half at which the pass scenes drop the vehicle.
  c->fade_alpha = 100;
  c->render_scenes(a, b);
  EXPECT_TRUE(meshes().empty());
}

TEST_F(ConglomerateDraw, FullPassMeshTableTakesNoFurtherVehicle) {
  // The table is keyed by address, so addresses of plain integers stand for entities. This holds
  // only while the table functions do not read through the pointer. One extra key is there to
  // overflow the table.
  std::vector<uint32_t> keys(pass_mesh_capacity + 1);
  nglMesh model = make_mesh("model");
  for (uint32_t i = 0; i < pass_mesh_capacity; ++i)
    ASSERT_GE(pass_mesh_insert(reinterpret_cast<entity_base*>(&keys[i]), &model), 0);
  EXPECT_EQ(pass_mesh_count(), pass_mesh_capacity);
  EXPECT_EQ(pass_mesh_insert(reinterpret_cast<entity_base*>(&keys[pass_mesh_capacity]), &model), -1);
  EXPECT_EQ(pass_mesh_of(reinterpret_cast<entity_base*>(&keys[pass_mesh_capacity])), nullptr);
  EXPECT_EQ(pass_mesh_of(reinterpret_cast<entity_base*>(&keys[77])), &model);
  // Removing one entry from the full table must make room for the key that was refused before.
  pass_mesh_remove(reinterpret_cast<entity_base*>(&keys[77]));
  EXPECT_EQ(pass_mesh_of(reinterpret_cast<entity_base*>(&keys[77])), nullptr);
  EXPECT_GE(pass_mesh_insert(reinterpret_cast<entity_base*>(&keys[pass_mesh_capacity]), &model), 0);
}

TEST_F(ConglomerateDraw, ZoomMapHidesEverything) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  render_game_services zoom = render_game();
  zoom.zoom_map_open = [] { return true; };
  // Puts the previous services back when it leaves scope, so the open map lasts for this test
  // only.
  scoped_install<render_game_services> showing(render_game, zoom);
  c->render(1.0f);
  EXPECT_TRUE(meshes().empty());
}

TEST_F(ConglomerateDraw, AMorphingConglomerateDrawsThroughTheMorphGeometryShader) {
  conglomerate* c = load(building());
  ASSERT_NE(c, nullptr);
  // Three targets and two channel weights: weight 1 drives target 2, the last one in the set,
  // while weight 0 is zero and gives no pair.
  static nglMorphSet set{{0, 0}, 3, nullptr};
  static morph_draw_source source{};
  source = morph_draw_source{};
  source.owner = nullptr;
  source.targets = &set;
  static const float channel[2] = {0.0f, 0.75f};
  render_game_services s = services();
  s.morph_source = [](entity_base*) { return &source; };
  s.morph_channel_weights = [](actor*, uint32_t* count) -> const float* {
    *count = 2;
    return channel;
  };
  render_game.install(s);
  c->render(1.0f);
  ASSERT_FALSE(meshes().empty());
  const ngl_mesh_add& own = meshes()[0];
  EXPECT_EQ(own.mesh, &own_mesh_);
  EXPECT_EQ(own.shader, &ngl_morph_geometry_shader);
  // A morphed mesh is pinned to level of detail 0 instead of having its level chosen.
  EXPECT_TRUE(own.record.flags & mesh_instance_fixed_lod);
  EXPECT_EQ(own.record.lod_index, 0u);
  // The parameter holds the record's address as an integer, so it is cast back through uintptr_t.
  auto* weights = reinterpret_cast<const nglMorphWeights*>(static_cast<uintptr_t>(param(own, mesh_param.morph)));
  ASSERT_NE(weights, nullptr);
  EXPECT_EQ(weights->targets, &set);
  ASSERT_EQ(weights->count, 1u);
  EXPECT_EQ(weights->indices[0], 2u);
  EXPECT_FLOAT_EQ(weights->weights[0], 0.75f);
}

}  // namespace
