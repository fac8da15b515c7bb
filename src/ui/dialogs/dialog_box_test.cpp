/*
 * Drives the red-or-black box by calling its updates and buttons directly, with chosen time steps
 * in place of a real clock. The first fixture supplies recorded game services and a fresh
 * achievement tracker, so tests can count freezes and read awards. The second adds the mesh
 * parameters and frame lists that tinting needs, and draws through a subclass that records members
 * instead of rendering them. Time steps are picked so that one gate at a time, start delay,
 * confirm delay or flip, decides the outcome.
 */
#include "ui/dialogs/dialog_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/support/debug_capture.h"
#include "entity/events/event_registry.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "entity/handles/entity_handle.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/hud_input_test_support.h"
#include "world/missions/achievement_tracker.h"

namespace {

class ChoiceBox : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    // Any tracker left by an earlier test is dropped first, so no award carries over.
    achievement_tracker::destroy();
    achievement_tracker::get()->start();
  }
  void TearDown() override {
    achievement_tracker::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  // Members are built in order of declaration: the recorded services are in place before the box
  // is made and stay until after it is destroyed.
  dialog_game_scope game;
  dialog_box box;
};

TEST_F(ChoiceBox, ConfirmCountsOnlyAfterTwoSeconds) {
  box.Begin(true);
  box.Update(1.0f);
  // Two updates also use up the start delay, so the refusal at 1.9 s can come only from the
  // confirm delay.
  box.Update(0.9f);
  box.Confirm();
  EXPECT_FALSE(box.IsDecided()) << "1.9 s";
  box.Update(0.2f);
  box.Confirm();
  EXPECT_TRUE(box.IsDecided()) << "2.1 s";
  EXPECT_TRUE(achievement_tracker::existing()->is_awarded(dialog_box::red_achievement));
  EXPECT_FALSE(achievement_tracker::existing()->is_awarded(dialog_box::black_achievement));
  box.Toggle();
  box.Confirm();
  EXPECT_EQ(box.Side(), 0) << "a decided box takes no more input";
  EXPECT_FALSE(achievement_tracker::existing()->is_awarded(dialog_box::black_achievement));
}

TEST_F(ChoiceBox, InputWaitsTwoUpdatesAfterBegin) {
  box.Begin(false);
  // Three seconds pass the confirm delay in one step; the start delay has only gone from 2 to 1
  // and is what refuses both calls.
  box.Update(3.0f);
  box.Toggle();
  box.Confirm();
  EXPECT_EQ(box.Side(), 0);
  EXPECT_FALSE(box.IsDecided()) << "one update since Begin";
  // An update of no time still counts, as the start delay is measured in updates and not in
  // seconds.
  box.Update(0.0f);
  box.Toggle();
  EXPECT_EQ(box.Side(), 1);
  box.Update(0.3f);
  box.Confirm();
  EXPECT_TRUE(box.IsDecided());
  EXPECT_TRUE(achievement_tracker::existing()->is_awarded(dialog_box::black_achievement));
}

TEST_F(ChoiceBox, TogglesWithinAQuarterSecondCountOnce) {
  box.Begin(false);
  box.Update(0.0f);
  box.Update(0.0f);
  box.Toggle();
  box.Update(0.1f);
  // The flip has run 0.1 s here and refuses the call. After the next update it stands at 0.3 s,
  // over the 0.25 s limit, and the third toggle goes back to red.
  box.Toggle();
  EXPECT_EQ(box.Side(), 1);
  box.Update(0.2f);
  box.Toggle();
  EXPECT_EQ(box.Side(), 0);
}

TEST_F(ChoiceBox, FreezesAreReleasedExactlyTwoUpdatesAfterFinish) {
  box.Begin(true);
  EXPECT_EQ(dialog_game::now().frozen, 1);
  box.Finish();
  box.Update(0.0f);
  EXPECT_EQ(dialog_game::now().frozen, 1);
  box.Update(0.0f);
  EXPECT_EQ(dialog_game::now().frozen, 0);
  // A further update shows that the release happens once; a second one would take the recorded
  // count to -1.
  box.Update(0.0f);
  EXPECT_EQ(dialog_game::now().frozen, 0);
  EXPECT_EQ(box.freeze_count, 0);

  // Beginning without a freeze clears froze_hero from the earlier run, so this Finish starts no
  // countdown.
  box.Begin(false);
  box.Finish();
  box.Update(0.0f);
  box.Update(0.0f);
  EXPECT_EQ(dialog_game::now().frozen, 0) << "a box that froze nothing releases nothing";
}

// The two prompts: flip ("~updown") and confirm ("~confirm") at their
// places, with the pad's face; a device change makes them again for the
// keyboard, and without an input manager they stay as they are.
TEST_F(ChoiceBox, ThePromptsAreMadeAgainForTheCurrentDevice) {
  ASSERT_NE(box.flip_prompt, nullptr);
  ASSERT_NE(box.confirm_prompt, nullptr);
  EXPECT_FLOAT_EQ(box.flip_prompt->GetX(), -40.0f);
  EXPECT_FLOAT_EQ(box.flip_prompt->GetY(), 3.0f);
  EXPECT_FLOAT_EQ(box.confirm_prompt->GetX(), -10.0f);
  EXPECT_FLOAT_EQ(box.confirm_prompt->GetY(), 3.0f);
  const char* pad_face = box.flip_prompt->glyph_layout;
  // The address is kept to show that the same widget survives, not an equal one made in its place.
  IGO3DNavButtonWidget* before = box.flip_prompt;
  box.RebuildPrompts();
  EXPECT_EQ(box.flip_prompt, before) << "no input manager: nothing rebuilt";

  hud_test::input_in_use input;
  input.use(true, {}, [](int) { return std::string("k"); });
  box.RebuildPrompts();
  ASSERT_NE(box.flip_prompt, nullptr);
  ASSERT_NE(box.confirm_prompt, nullptr);
  EXPECT_STRNE(box.flip_prompt->glyph_layout, pad_face) << "the keyboard's face";
  EXPECT_STREQ(box.flip_prompt->glyph_layout, box.confirm_prompt->glyph_layout);
  EXPECT_FLOAT_EQ(box.confirm_prompt->GetX(), -10.0f);
}

// The box with its parts numbered in the model's order: panels 0 and 1,
// black parts 2..7, red parts 8..13; each draw the base makes is recorded.
class drawn_box : public dialog_box {
 public:
  // The indices are set by hand, so the drawing rules can be tested without binding a model.
  drawn_box() {
    red_bg = 0;
    black_bg = 1;
    for (int i = 0; i < 12; ++i) side_members[i] = 2 + i;
  }
  void RenderMember(nglMesh*, int32_t member, const matrix4x4& placement, const matrix4x4&,
                    const mesh_instance_record*, mesh_instance_params* p) override {
    // The tint is looked up in the block that reached the base, which tells a tinted plate from a
    // part passed through untouched.
    const float* colour = p != nullptr && mesh_params_has(p, mesh_param.tint)
                              ? reinterpret_cast<const float*>(mesh_params_get(p, mesh_param.tint))
                              : nullptr;
    draws.push_back({member, colour != nullptr ? colour[3] : -1.0f, placement.m[3][2], p});
  }
  struct draw {
    int32_t member;
    float alpha;  // the colour parameter's alpha; -1 without one
    float depth;
    mesh_instance_params* params;
  };
  // Every member drawn once; what reached the base.
  std::vector<draw> draw_all(mesh_instance_params* p = nullptr) {
    draws.clear();
    matrix4x4 id;
    id.set_identity();
    // Indices 0 to 13 are the panels and parts; 14 matches none of them and covers the
    // fall-through case.
    for (int32_t m = 0; m < 15; ++m) DrawMember(nullptr, m, id, id, nullptr, p);
    return draws;
  }
  std::vector<draw> draws;
};

class ChoiceBoxDraw : public ChoiceBox {
 protected:
  void SetUp() override {
    ChoiceBox::SetUp();
    mesh_params_register();
    ngl_reset_frame();
  }
  void TearDown() override {
    // The arena is detached after each test so that the tiny one set below does not serve a later
    // test.
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    ChoiceBox::TearDown();
  }
  static std::vector<int32_t> members(const std::vector<drawn_box::draw>& d) {
    std::vector<int32_t> out;
    for (const drawn_box::draw& x : d) out.push_back(x.member);
    return out;
  }
  // The pointer leads into the vector passed in and is good only while that vector lives
  // unchanged; null means the member was not drawn.
  static const drawn_box::draw* find(const std::vector<drawn_box::draw>& d, int32_t m) {
    for (const drawn_box::draw& x : d)
      if (x.member == m) return &x;
    return nullptr;
  }
};

TEST_F(ChoiceBoxDraw, EachSideDrawsItsOwnPanelAndParts) {
  drawn_box b;
  b.SetAlpha(0.8f);
  b.Begin(false);
  // Red: b_off at full alpha, b_off_back, b_on, r_on, the red shutter, hive
  // and lit back, and the one part no rule names (14).
  std::vector<drawn_box::draw> red = b.draw_all();
  // No flip is running, so the weight is 0: plate 2 is drawn at 0.8 * (1 - 0), while plate 8 has
  // no weight and is left out along with the red off back, 9.
  EXPECT_EQ(members(red), (std::vector<int32_t>{0, 2, 3, 4, 10, 11, 12, 13, 14}));
  EXPECT_FLOAT_EQ(find(red, 0)->depth, 10.0f) << "the panel sits 10 units behind";
  EXPECT_FLOAT_EQ(find(red, 2)->alpha, 0.8f);
  EXPECT_FLOAT_EQ(find(red, 4)->alpha, -1.0f) << "the base draws the rest as they are";

  // Setting the field directly skips the flip, so the weight jumps to 1 and the plates swap roles.
  b.black = 1;
  std::vector<drawn_box::draw> black = b.draw_all();
  EXPECT_EQ(members(black), (std::vector<int32_t>{1, 4, 5, 6, 7, 8, 9, 10, 14}))
      << "b_off gone, r_off at full alpha, r_off_back and the black shutter, hive and lit back";
  EXPECT_FLOAT_EQ(find(black, 8)->alpha, 0.8f);
}

TEST_F(ChoiceBoxDraw, TheSideWeightRunsOverTheFlip) {
  drawn_box b;
  b.Begin(false);
  b.Update(0.0f);
  b.Update(0.0f);
  b.Toggle();
  ASSERT_EQ(b.black, 1);
  EXPECT_FLOAT_EQ(b.SideWeight(), 0.0f);
  b.Update(0.1f);
  // 0.1 s of 0.25 s is 0.4. The widget's alpha is not changed in this test, and the two plates
  // share it as 0.6 and 0.4.
  EXPECT_FLOAT_EQ(b.SideWeight(), 0.4f);
  std::vector<drawn_box::draw> d = b.draw_all();
  EXPECT_FLOAT_EQ(find(d, 2)->alpha, 0.6f) << "b_off fades out towards black";
  EXPECT_FLOAT_EQ(find(d, 8)->alpha, 0.4f) << "r_off fades in";
  b.Toggle();
  EXPECT_EQ(b.black, 1) << "no flip while one runs";
  b.Update(0.2f);
  EXPECT_FLOAT_EQ(b.SideWeight(), 1.0f);
  b.Toggle();
  // t is 0.05 / 0.25 = 0.2, and a flip towards red gives 1 - 0.2.
  b.Update(0.05f);
  EXPECT_FLOAT_EQ(b.SideWeight(), 0.8f) << "back to red: 1 - t";
}

TEST_F(ChoiceBoxDraw, AFullArenaDrawsThePlatesWithoutTheirColour) {
  drawn_box b;
  b.Begin(false);
  alignas(16) static uint8_t tiny[16];
  // Sixteen bytes cannot hold both the parameter block and the colour, so DrawTinted falls back to
  // the caller's block, which is null here.
  ngl_frame_arena_set(tiny, sizeof tiny);
  debug_capture capture;
  std::vector<drawn_box::draw> d = b.draw_all();
  ASSERT_NE(find(d, 2), nullptr) << "b_off is still drawn";
  EXPECT_FLOAT_EQ(find(d, 2)->alpha, -1.0f);
  EXPECT_EQ(find(d, 2)->params, nullptr) << "with the block it came with";
}

}  // namespace
