#include "app/entity_links/drawing/morph_render_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_pose.h"
#include "anim/nal/nal_test_support.h"
#include "app/entity_links/drawing/entity_draw_link.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "render/entity_draw/entity_draw_test_support.h"

namespace {

using namespace entity_draw_test;

constexpr int sliders = NAL_POSE_FIELD_MORPH_SLIDERS;

// One bone that carries nothing, and three morph sliders.
nal_skeleton_desc slider_skeleton() {
  nal_skeleton_desc s;
  s.name = "face_skel";
  s.bones.resize(1);
  s.bones[0].name = "root";
  s.bones[0].position = false;
  s.bones[0].quaternion = false;
  s.counts[sliders] = 3;
  return s;
}

// An animation that moves only the sliders; its first frame holds the
// weights 0, 0.5 and 1.0 (channels at the default 1/1024).
struct slider_anim {
  nal_skeleton_desc desc = slider_skeleton();
  nal_test::bound_skeleton skeleton = nal_test::write_skeleton(desc);
  nal_test::bound_anims anims;
  uint32_t hash = string_hash("blink_anim").value;

  slider_anim() {
    const nal_layout_shape shape = nal_layout_of(desc);
    nal_anim_desc a;
    a.name = "blink_anim";
    a.skeleton_name = desc.name;
    a.provided.assign(shape.total, false);
    a.constant.assign(shape.total, false);
    for (int e = 0; e < 3; ++e) a.provided[shape.first_bits[sliders] + e] = true;
    a.frames = {{0, 512, 1024}, {0, 512, 1024}};
    anims = nal_test::write_and_bind(desc, skeleton, {a});
    nal_register_record(nal_record_type::anim, hash, anims.anim(), nal_test::extent_of(anims.image));
  }
  ~slider_anim() { nal_unregister_record(nal_record_type::anim, anims.anim()); }
};

// The game's drawing answers over the table in force.
render_game_services morph_link_drawing_answers() {
  render_game_services s = render_game();
  entity_draw_answers(s);
  return s;
}

class MorphRenderLink : public draw_fixture {
 protected:
  void SetUp() override {
    draw_fixture::SetUp();
    drawing.emplace(render_game, morph_link_drawing_answers());
  }
  void TearDown() override {
    drawing.reset();
    draw_fixture::TearDown();
  }
  std::optional<scoped_install<render_game_services>> drawing;
};

// An "ANIM" resource becomes a morph animation object that the renderer
// evaluates into the animation's slider weights; a name that no pack holds
// makes none.
TEST_F(MorphRenderLink, AnAnimationObjectEvaluatesToItsSliderWeights) {
  slider_anim fx;
  void* object = render_game().create_morph_animation(nullptr, fx.hash);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(morph_animation_anim(object), fx.anims.anim());
  uint32_t count = 0;
  const float* w = render_game().morph_evaluate(object, &count);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(count, 3u);
  EXPECT_FLOAT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[1], 0.5f);
  EXPECT_FLOAT_EQ(w[2], 1.0f);
  render_game().destroy_morph_animation(object);

  EXPECT_EQ(render_game().create_morph_animation(nullptr, string_hash("no_such_anim").value), nullptr);
  EXPECT_EQ(render_game().create_morph_animation(nullptr, 0), nullptr);
  EXPECT_EQ(render_game().morph_evaluate(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

// A conglomerate's morph interface drawn through the real answers: the
// owner's animation controller supplies the weights while any of them
// moves, else the blink animation object does; the interface learns that
// it is active.
TEST_F(MorphRenderLink, AMorphInterfaceIsDrawnWithItsOwnersWeights) {
  slider_anim fx;
  auto owner = std::make_unique<actor>(string_hash("face"), 0u);
  auto* morph = static_cast<morph_interface*>(interface_table_get_or_create(
      owner.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  ASSERT_NE(morph, nullptr);
  nglMorphSet set{{0, 0}, 4, nullptr};
  morph->target_set = &set;

  animation_controller_handle handle{};
  handle.create(owner.get(), fx.skeleton.skeleton(), 0);
  ASSERT_NE(handle.controller, nullptr);
  owner->anim_controller = &handle;
  nalPose* pose = handle.controller->pose;
  ASSERT_NE(pose, nullptr);
  const float moving[3] = {0.005f, 0.5f, 0.0f};
  for (uint32_t e = 0; e < 3; ++e) *nal_pose_element(pose, sliders, e) = moving[e];

  struct expected_pair {
    uint32_t index;
    float weight;
  };
  auto draw = [&](std::vector<expected_pair> pairs) {
    mesh_instance_params* params = frame_ptr_list_alloc();
    morph_draw_source* source = render_game().morph_source(owner.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->targets, &set);
    morph_build_render_weights(source, params);
    EXPECT_EQ(morph->active, pairs.empty() ? 0 : 1);
    const auto* record =
        reinterpret_cast<const morph_weights_record*>(static_cast<uintptr_t>(mesh_params_get(params, mesh_param.morph)));
    if (pairs.empty()) {
      EXPECT_FALSE(mesh_params_has(params, mesh_param.morph));
      return;
    }
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->count, pairs.size());
    for (uint32_t p = 0; p < pairs.size(); ++p) {
      EXPECT_EQ(record->indices[p], pairs[p].index) << p;
      EXPECT_FLOAT_EQ(record->weights[p], pairs[p].weight) << p;
    }
  };

  draw({{2, 0.5f}});

  // Still controller: the blink object shows while its amount lasts.
  for (uint32_t e = 0; e < 3; ++e) *nal_pose_element(pose, sliders, e) = 0.0f;
  morph->blink = render_game().create_morph_animation(owner.get(), fx.hash);
  ASSERT_NE(morph->blink, nullptr);
  morph->blink_amount = 0.05f;
  draw({{2, 0.5f}, {3, 1.0f}});
  morph->blink_amount = 0.0f;
  draw({});

  owner->anim_controller = nullptr;
  handle.release();
  owner.reset();
}

// The world frame's morph job through the real animation objects: an
// interface with a blink name makes its blink animation on its first frame,
// pauses 1 to 4 s, then shows the blink for 0.05 s; one without a blink name
// never blinks, and one whose morph name finds no target set loses the name.
TEST_F(MorphRenderLink, TheMorphJobBlinksWithTheNamedAnimation) {
  slider_anim fx;
  auto owner = std::make_unique<actor>(string_hash("face"), 0u);
  auto* morph = static_cast<morph_interface*>(interface_table_get_or_create(
      owner.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  ASSERT_NE(morph, nullptr);
  nglMorphSet set{{0, 0}, 4, nullptr};
  morph->target_set = &set;
  morph->blink_name = "blink_anim";

  auto quiet = std::make_unique<actor>(string_hash("quiet"), 0u);
  auto* still = static_cast<morph_interface*>(interface_table_get_or_create(
      quiet.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  still->target_set = &set;
  auto lost = std::make_unique<actor>(string_hash("lost"), 0u);
  auto* nameless = static_cast<morph_interface*>(interface_table_get_or_create(
      lost.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  nameless->morph_name = "no_such_morph";

  morph_interfaces_frame_update(0.01f);
  ASSERT_NE(morph->blink, nullptr);
  EXPECT_EQ(morph_animation_anim(morph->blink), fx.anims.anim());
  EXPECT_LE(morph->blink_amount, 0.0f);
  EXPECT_GE(morph->blink_pause, 1.0f);
  EXPECT_LE(morph->blink_pause, 4.0f);
  EXPECT_STREQ(nameless->morph_name.c_str(), "");

  int frames = 0;
  while (morph->blink_amount <= 0.0f && frames < 10) {
    morph_interfaces_frame_update(0.5f);
    ++frames;
  }
  EXPECT_GE(frames, 2);
  EXPECT_LE(frames, 8);
  EXPECT_FLOAT_EQ(morph->blink_amount, 0.05f);
  morph_interfaces_frame_update(0.02f);
  morph_interfaces_frame_update(0.02f);
  EXPECT_GT(morph->blink_amount, 0.0f);
  morph_interfaces_frame_update(0.02f);
  EXPECT_LE(morph->blink_amount, 0.0f);
  EXPECT_GE(morph->blink_pause, 1.0f);

  EXPECT_EQ(still->blink, nullptr);
  EXPECT_EQ(still->blink_amount, 0.0f);
  owner.reset();
  quiet.reset();
  lost.reset();
}

// Without the link the drawing finds no interface and no weights.
TEST_F(MorphRenderLink, RemovingTheLinkAnswersNothingAgain) {
  auto owner = std::make_unique<actor>(string_hash("face"), 0u);
  interface_table_get_or_create(owner.get(), interface_type_morph,
                                []() -> generic_interface* { return new morph_interface(); });
  EXPECT_NE(render_game().morph_source(owner.get()), nullptr);
  drawing.reset();
  EXPECT_EQ(render_game().morph_source(owner.get()), nullptr);
  uint32_t count = 7;
  EXPECT_EQ(render_game().morph_channel_weights(owner.get(), &count), nullptr);
  drawing.emplace(render_game, morph_link_drawing_answers());
}

}  // namespace
