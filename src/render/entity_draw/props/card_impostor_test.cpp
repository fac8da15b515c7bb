/*
 * Tests card drawing through conglomerate render calls and plane rendering by a direct call. The
 * fixture installs services that return a chosen card and hand out ready materials, then loads
 * conglomerates from images built in memory. The tests read back the recorded meshes, parameters
 * and scene calls, and check queueing, plane geometry, fading, overflow and the texture scene.
 */
#include "render/entity_draw/props/card_impostor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "entity/conglomerate/conglomerate.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "render/entity_draw/entity_draw_test_support.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

using namespace entity_draw_test;

// The service lambdas capture nothing, so they reach the current test's card and counter through
// these globals.
card_draw_fields* g_card = nullptr;
int g_materials_made = 0;

class CardImpostor : public draw_fixture {
 protected:
  void SetUp() override {
    draw_fixture::SetUp();
    g_card = &card_;
    g_materials_made = 0;
    // Starts from the base fixture's services and replaces just the two that concern cards.
    render_game_services s = services();
    s.card_fields = [](entity_base*) { return g_card; };
    s.card_create_materials = [](entity_base*, card_draw_fields* card) {
      ++g_materials_made;
      // Static, so the materials outlive the call; every card shares the same three.
      static pcuv_material made[3];
      for (int k = 0; k < 3; ++k) card->planes[k] = &made[k];
    };
    render_game.install(s);
    pcuv_material_init(&plane_);
    plane_.words[0] = 0x1234;
    card_.flags = 1 | 4;  // enabled, plane 1
    // The half extents become 1, 2 and 3, which gives round numbers in the vertex checks.
    card_.size[0] = 2.0f;
    card_.size[1] = 4.0f;
    card_.size[2] = 6.0f;
  }
  void TearDown() override {
    for (conglomerate* c : loaded_) {
      // The mesh is a member of the fixture, so it is detached before the conglomerate releases
      // its members.
      c->mesh = nullptr;
      c->release_members();
    }
    draw_fixture::TearDown();
  }
  conglomerate* load_carded() {
    conglomerate_image_contents c;
    c.base.id = 77;
    c.base.flags = drawable;
    c.base.position[0] = 10;
    // This single bone matrix is what makes card_interface_render_entity take its skinned path.
    c.bone_matrices.push_back(image_matrix_at(0, 0, 0));
    // Each buffer is held by pointer, so its address stays put when the vector grows.
    images_.push_back(std::make_unique<fixture_buffer>(conglomerate_image_write(c)));
    fixture_buffer& image = *images_.back();
    conglomerate* g = as_conglomerate(
        create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
    if (g == nullptr) return nullptr;
    g->mesh = &mesh_;
    loaded_.push_back(g);
    return g;
  }
  card_draw_fields card_{};
  pcuv_material plane_;
  nglMesh mesh_ = make_mesh("model");
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<conglomerate*> loaded_;
};

// The card is enabled but has no plane material, so the draw returns false and the recorded mesh
// is the model itself.
TEST_F(CardImpostor, WithoutMaterialsTheCardWaitsAndTheConglomerateDrawsNormally) {
  conglomerate* c = load_carded();
  ASSERT_NE(c, nullptr);
  c->render(1.0f);
  EXPECT_EQ(card_pending_count(), 1u);
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_EQ(meshes()[0].mesh, &mesh_);
  c->render(1.0f);  // queued once
  EXPECT_EQ(card_pending_count(), 1u);
}

TEST_F(CardImpostor, OnePlaneSpansXAndYAroundTheOwnersPosition) {
  conglomerate* c = load_carded();
  ASSERT_NE(c, nullptr);
  // Only plane 1 has both its flag and a material, so one section is expected.
  card_.planes[1] = &plane_;
  c->render(1.0f);
  ASSERT_EQ(meshes().size(), 1u);
  const ngl_mesh_add& add = meshes()[0];
  EXPECT_FALSE(add.has_record);
  EXPECT_EQ(add.key, 0u);
  EXPECT_FLOAT_EQ(add.transform.m[3][0], 0.0f);  // identity: the vertices are in world space
  // A fade of 1 gives alpha 255, and then no tint is set.
  EXPECT_FALSE(has_param(add, mesh_param.tint));
  ASSERT_EQ(add.mesh->section_count, 1u);
  const nglMeshSection& s = *add.mesh->sections[0].section;
  EXPECT_EQ(s.vertex_count, 6u);
  EXPECT_EQ(reinterpret_cast<const pcuv_material*>(s.material)->words[0], 0x1234u);
  EXPECT_NE(reinterpret_cast<const pcuv_material*>(s.material), &plane_);  // a copy in the arena
  const std::vector<ngl_vertex16> v = vertices(add);
  // C − U + V: U = 1 × X, V = 2 × Y around (10, 0, 0).
  EXPECT_EQ(v[0].x, 900);
  EXPECT_EQ(v[0].y, 200);
  EXPECT_EQ(v[0].z, 0);
  // v[1] is C - U - V, the bottom of the left column: Y is 0 - 2, stored as -200.
  EXPECT_EQ(v[1].y, -200);
  // v[2] is the top of the centre column, so X is the owner's 10 and u is half of 1024.
  EXPECT_EQ(v[2].x, 1000);
  EXPECT_EQ(v[2].u, 512);
  // v[5] is C + U - V, the bottom right corner: X is 10 + 1, stored as 1100.
  EXPECT_EQ(v[5].x, 1100);
  EXPECT_EQ(v[5].u, 1024);
  EXPECT_EQ(v[5].v, 1024);
  EXPECT_EQ(v[3].colour, 0xFFFFFFFFu);
}

TEST_F(CardImpostor, HalfFadeTintsAndAnOffsetMovesTheCentre) {
  conglomerate* c = load_carded();
  ASSERT_NE(c, nullptr);
  card_.planes[1] = &plane_;
  card_.offset[2] = 3.0f;
  c->render(0.5f);
  ASSERT_EQ(meshes().size(), 1u);
  const float* tint = param_floats(meshes()[0], mesh_param.tint);
  ASSERT_NE(tint, nullptr);
  EXPECT_FLOAT_EQ(tint[0], 1.0f);
  // 0.5 * 255 is 127.5, which the cast cuts to 127.
  EXPECT_FLOAT_EQ(tint[3], 127.0f / 255.0f);
  // The PCUV body tints the plane by that parameter.
  EXPECT_EQ(ngl_shader_instance_slot.colour, mesh_param.tint);
  const std::vector<ngl_vertex16> v = vertices(meshes()[0]);
  // Plane 1 has no extent along Z, so its vertices show the offset of 3 directly, as 300.
  EXPECT_EQ(v[2].z, 300);
}

TEST_F(CardImpostor, MoreThan256WaitingCardsAreReportedAndRetriedNextFrame) {
  // Two cards more than the queue holds. One conglomerate can draw them all, because duplicates
  // are detected by card and not by owner.
  std::vector<card_draw_fields> cards(card_pending_capacity + 2);
  conglomerate* c = load_carded();
  ASSERT_NE(c, nullptr);
  // Enabled with plane 0, and no materials yet, so each draw tries to queue its card.
  for (auto& card : cards) card.flags = 1 | 2;
  {
    debug_capture capture;
    for (auto& card : cards) {
      g_card = &card;
      c->render(1.0f);
    }
    EXPECT_EQ(card_pending_count(), card_pending_capacity);
    EXPECT_TRUE(capture.contains("wait for their textures"));
    EXPECT_EQ(capture.count(), 1u);  // once per frame
  }
  // The pass makes the waiting cards' materials; the two left over are queued
  // again by their next draw.
  card_texture_pass();
  EXPECT_EQ(g_materials_made, static_cast<int>(card_pending_capacity));
  EXPECT_EQ(card_pending_count(), 0u);
  // The last card was one of the two dropped, so the pass made no materials for it and it still
  // has to queue.
  g_card = &cards.back();
  cards.back().planes[0] = nullptr;
  c->render(1.0f);
  EXPECT_EQ(card_pending_count(), 1u);
}

TEST_F(CardImpostor, RenderEntityDrawsTheModelIntoThePlanesTarget) {
  conglomerate* c = load_carded();
  ASSERT_NE(c, nullptr);
  nglTexture target{};
  // Unequal sides, so swapping width and height would show up in the viewport check.
  target.width = 64;
  target.height = 32;
  plane_.render_target = &target;
  nglScene* before = nglGetCurrentScene();
  card_interface_render_entity(c, &plane_, 1, 64, 32);
  // The function has to put back the scene that was current before the call.
  EXPECT_EQ(nglGetCurrentScene(), before);
  ASSERT_EQ(meshes().size(), 1u);
  const ngl_mesh_add& add = meshes()[0];
  EXPECT_EQ(add.scene, "card_interface::render_entity");
  EXPECT_EQ(add.mesh, &mesh_);
  // The skinned flag and the matrix count of 1 come from the single bone in the image.
  EXPECT_EQ(add.record.flags, mesh_instance_card | mesh_instance_skinned);
  EXPECT_EQ(add.record.matrix_count, 1u);
  EXPECT_FLOAT_EQ(add.record.scale[0], 1.0f);
  EXPECT_TRUE(has_param(add, mesh_param.seed));
  const std::vector<std::string> calls = ngl_call_names(ngl_current_frame());
  // Recorded calls carry the scene name in brackets, which ties each one to the card's scene.
  const std::string scene = "[card_interface::render_entity]";
  for (const std::string& call : {"nglSetSceneColorTarget" + scene, "nglSetSceneViewportPixels" + scene + "(0 0 63 31)",
                                  "nglSetSceneOrtho" + scene + "(1 1 0.2 65536)"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
  // The pixel edges cover the whole 64 × 32 target.
  nglScene* card = nullptr;
  // Walks to the last child, the scene begun most recently under the current one.
  for (nglScene* s = nglGetCurrentScene()->first_child; s != nullptr; s = s->next_sibling) card = s;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->colour_target, &target);
  // Pixels 0 to 63 and 0 to 31 become the full range from -1 to 1.
  EXPECT_FLOAT_EQ(card->viewport[0], -1.0f);
  EXPECT_FLOAT_EQ(card->viewport[2], 1.0f);
  EXPECT_FLOAT_EQ(card->viewport[3], 1.0f);
  EXPECT_EQ(card->projection_kind, 0u);
}

}  // namespace
