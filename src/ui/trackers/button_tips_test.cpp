/*
 * Drives the button tips through their life against a face-button system that the fixture owns,
 * and checks the projection function by itself. A tip is filled by AddTip or SetTip; UpdateTip
 * then makes or drops its glyphs by range and condition, and CheckTip sets their alpha or ends the
 * tip. Most tests call these steps directly with a fixed view, so that results can be worked out
 * by hand. The target entity stands 8 units in front of the camera until a test moves or deletes
 * it.
 */
#include "ui/trackers/button_tips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_test_support.h"
#include "ui/trackers/tracker_test_support.h"

namespace {

// The camera at the origin looking down +z: x = 320 + 320 vx / vz,
// y = 240 - 700 vy / vz, w = vz.
tip_view test_view() {
  // The camera position keeps its default, the origin, which agrees with the identity view matrix.
  tip_view v;
  v.view.set_identity();
  v.projection = tracker_test::simple_projection();
  v.fov_degrees = 69.0f;
  return v;
}

class ButtonTips : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    hero = std::make_unique<entity>(string_hash("tip_hero"), 0u);
    hud_test::g_hero = hero.get();
    target = std::make_unique<entity>(string_hash("tip_target"), 0u);
    target->set_abs_position(vector3d(0.0f, 0.0f, 8.0f));
    // Sends the glyphs to the fixture's own system instead of the UI root's, so that shown() can
    // ask about them.
    tips.system = &buttons;
  }
  void TearDown() override {
    // The global is a bare pointer, so it is cleared before the hero is deleted.
    hud_test::g_hero = nullptr;
    target.reset();
    hero.reset();
    hud_fixture::TearDown();
  }
  // An id of -1 stands for no glyph and is answered without asking the system.
  bool shown(int32_t id) { return id >= 0 && buttons.IsGameButtonShown(id); }

  // Declared before tips and so destroyed after it: the tips may still reach the system while they
  // are destroyed.
  IGO3DFaceButtonSystem buttons;
  IGO3DButtonTips tips;
  std::unique_ptr<entity> hero, target;
};

TEST_F(ButtonTips, twenty_tips_then_minus_one_and_removal_outside_the_range_does_nothing) {
  for (int32_t i = 0; i < IGO3DButtonTips::tip_count; ++i)
    EXPECT_EQ(tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f), i);
  EXPECT_EQ(tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f), -1);
  // The values -1 and 20 are the nearest ones on either side of the valid 0..19.
  for (int32_t bad : {-1, 20, 1000}) tips.RemoveTip(bad);
  tips.SetTip(20, target->handle, "~cross", nullptr, 1.0f, 0.0f);
  tips.RemoveTip(3);
  EXPECT_EQ(tips.tips[3].free, 1);
  EXPECT_EQ(tips.AddTip(target->handle, "~square", nullptr, 1.0f, 0.0f), 3) << "the freed record is taken again";
}

TEST_F(ButtonTips, tokens_give_glyph_types_and_web_gets_the_bracket) {
  // The token's case does not matter: "~WEB" here and "~Web" in the next test both give type 3.
  const int32_t i = tips.AddTip(target->handle, "~WEB", "~triangle", 2.0f, 0.0f);
  EXPECT_EQ(tips.tips[i].glyph_type[0], 3);
  EXPECT_EQ(tips.tips[i].bracket[0], 1);
  EXPECT_EQ(tips.tips[i].glyph_type[1], 1);
  EXPECT_EQ(tips.tips[i].bracket[1], 0);
  // An unknown token still takes a record; its glyph type just stays at -1.
  const int32_t j = tips.AddTip(target->handle, "~nonsense", nullptr, 1.0f, 0.0f);
  EXPECT_EQ(tips.tips[j].glyph_type[0], -1);
  EXPECT_EQ(tips.tips[j].glyph_type[1], -1);
  tips.tips[j].condition = [](uint32_t) { return true; };
  tips.SetTip(j, target->handle, "~cross", nullptr, 1.0f, 0.0f);
  EXPECT_EQ(tips.tips[j].condition, nullptr) << "setting a tip clears its condition";
}

TEST_F(ButtonTips, a_one_token_tip_leaves_the_second_glyph_as_it_was) {
  const int32_t i = tips.AddTip(target->handle, "~triangle", "~Web", 1.0f, 0.0f);
  tips.Update(0.0f);
  const int32_t second = tips.tips[i].glyph_id[1];
  ASSERT_TRUE(shown(second));
  // Passing null for the second token means "leave it", not "remove it", so the glyph already on
  // screen must survive with the same id.
  tips.SetTip(i, target->handle, "~square", nullptr, 1.0f, 0.0f);
  EXPECT_EQ(tips.tips[i].glyph_type[0], 2);
  EXPECT_EQ(tips.tips[i].glyph_type[1], 3) << "the second glyph is not touched";
  EXPECT_EQ(tips.tips[i].bracket[1], 1);
  EXPECT_EQ(tips.tips[i].glyph_id[1], second);
  EXPECT_TRUE(shown(second));
  // Freed and taken again by a one-token tip: the release reset the second.
  tips.RemoveTip(i);
  EXPECT_FALSE(shown(second));
  EXPECT_EQ(tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f), i);
  EXPECT_EQ(tips.tips[i].glyph_type[1], -1);
  EXPECT_EQ(tips.tips[i].bracket[1], 0);
  EXPECT_EQ(tips.tips[i].glyph_id[1], -1);
}

TEST_F(ButtonTips, a_range_is_a_squared_distance_and_the_glyphs_come_back_in_range) {
  // The range 100 is 10 squared. At z = 8 the squared distance is 64 and the tip shows; at 10.5 it
  // is 110.25 and the glyphs go; at 9 it is 81 and they return.
  const int32_t i = tips.AddTip(target->handle, "~cross", "~square", 1.0f, 100.0f);
  const tip_view v = test_view();
  tips.UpdateTip(tips.tips[i], v);
  const int32_t first = tips.tips[i].glyph_id[0];
  EXPECT_TRUE(shown(first)) << "8 units away, within 10";
  EXPECT_TRUE(shown(tips.tips[i].glyph_id[1]));
  {
    // The pointer from Find is used only while the system's lock is held; the block releases it
    // before the next update.
    recursive_lock_guard guard(&buttons.lock);
    EXPECT_EQ(buttons.Find(first)->GetScale(), 1.25f);
  }
  tips.UpdateTip(tips.tips[i], v);
  EXPECT_EQ(tips.tips[i].glyph_id[0], first) << "a shown glyph is kept";
  target->set_abs_position(vector3d(0.0f, 0.0f, 10.5f));
  tips.UpdateTip(tips.tips[i], v);
  EXPECT_FALSE(shown(first));
  EXPECT_EQ(tips.tips[i].glyph_id[0], -1);
  EXPECT_EQ(tips.tips[i].free, 0) << "the tip stays in use";
  target->set_abs_position(vector3d(0.0f, 0.0f, 9.0f));
  tips.UpdateTip(tips.tips[i], v);
  EXPECT_TRUE(shown(tips.tips[i].glyph_id[0]));
  EXPECT_NE(tips.tips[i].glyph_id[0], first) << "a new glyph";

  // At 5000 units a range of 0 would fail any real distance test, so the shown glyph proves that 0
  // switches the test off.
  const int32_t far = tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f);
  target->set_abs_position(vector3d(0.0f, 0.0f, 5000.0f));
  tips.UpdateTip(tips.tips[far], v);
  EXPECT_TRUE(shown(tips.tips[far].glyph_id[0])) << "range 0: no limit";
  tips.tips[far].condition = [](uint32_t) { return false; };
  tips.UpdateTip(tips.tips[far], v);
  EXPECT_EQ(tips.tips[far].glyph_id[0], -1) << "a failing condition hides it";
}

TEST_F(ButtonTips, an_off_screen_point_gets_glyphs_with_alpha_0) {
  // Behind the camera, yet the glyph must exist: it is made with alpha 0, so that CheckTip can
  // show it later without making a new one.
  target->set_abs_position(vector3d(0.0f, 0.0f, -8.0f));
  const int32_t i = tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f);
  tips.UpdateTip(tips.tips[i], test_view());
  recursive_lock_guard guard(&buttons.lock);
  ASSERT_NE(buttons.Find(tips.tips[i].glyph_id[0]), nullptr);
  EXPECT_EQ(buttons.Find(tips.tips[i].glyph_id[0])->GetAlpha(), 0.0f);
}

// The late line checks: a tip on screen with a clear line shows its glyph
// where it projects; behind the camera it is hidden, and a tip whose entity
// went ends without a line check.
TEST_F(ButtonTips, the_line_checks_show_and_hide_glyphs_and_end_tips_whose_entity_went) {
  const tip_view v = test_view();
  const int32_t i = tips.AddTip(target->handle, "~cross", "~square", 1.0f, 0.0f);
  tips.UpdateTip(tips.tips[i], v);
  const int32_t a = tips.tips[i].glyph_id[0], b = tips.tips[i].glyph_id[1];
  ASSERT_TRUE(shown(a));
  ASSERT_TRUE(shown(b));
  {
    recursive_lock_guard guard(&buttons.lock);
    // Zeroed by hand, so that the 1 expected below can only come from CheckTip.
    buttons.Find(a)->SetAlpha(0.0f);
  }
  tips.CheckTip(tips.tips[i], v);
  {
    recursive_lock_guard guard(&buttons.lock);
    EXPECT_EQ(buttons.Find(a)->GetAlpha(), 1.0f) << "on screen, nothing in the way";
    EXPECT_EQ(buttons.Find(b)->GetAlpha(), 1.0f);
  }
  // Still 8 units away, so only the change of side can hide the glyphs.
  target->set_abs_position(vector3d(0.0f, 0.0f, -8.0f));
  tips.CheckTip(tips.tips[i], v);
  {
    recursive_lock_guard guard(&buttons.lock);
    EXPECT_EQ(buttons.Find(a)->GetAlpha(), 0.0f) << "behind the camera";
    EXPECT_EQ(buttons.Find(b)->GetAlpha(), 0.0f);
  }
  target.reset();
  // The ids saved in a and b let the system be asked about the glyphs after the record was freed.
  tips.CheckTip(tips.tips[i], v);
  EXPECT_EQ(tips.tips[i].free, 1) << "the tip ends with its entity";
  EXPECT_FALSE(shown(a));
  EXPECT_FALSE(shown(b));
}

TEST_F(ButtonTips, a_tip_with_a_point_of_its_own_outlives_its_entity) {
  const int32_t i = tips.AddTip(target->handle, "~cross", nullptr, 1.0f, 0.0f);
  // A point other than the origin is what keeps the tip in use; the tip in the test above had the
  // default point and ended.
  tips.tips[i].point = vector3d(0.0f, 0.0f, 5.0f);
  target.reset();
  tips.CheckTip(tips.tips[i], test_view());
  EXPECT_EQ(tips.tips[i].free, 0);
}

TEST(button_tip_projection, behind_goes_to_a_side_edge_and_above_is_pinned_to_the_top) {
  tip_view v = test_view();
  // With x = 320 + 320 vx / vz the screen edge, 640, is reached at vx = vz, which is 45 degrees to
  // a side.
  v.fov_degrees = 90.0f;  // the test projection's own
  bool off = false;
  vector3d s = ProjectTipToScreen(v, vector3d(0.0f, 0.0f, 10.0f), &off);
  EXPECT_FALSE(off);
  EXPECT_NEAR(s.x, 320.0f, 1e-4f);
  EXPECT_NEAR(s.y, 240.0f, 1e-4f);
  // Turned to 84 % of the half view: 320 +- 320 tan(37.8 degrees).
  const float side = 320.0f * std::tan(45.0f * 0.84f * 3.14159265f / 180.0f);
  // Straight behind, x = 0, has no side of its own and is expected on the right, like a positive
  // x.
  for (float x : {-1.0f, 0.0f, 1.0f}) {
    off = false;
    s = ProjectTipToScreen(v, vector3d(x, 0.0f, -10.0f), &off);
    EXPECT_TRUE(off) << x;
    EXPECT_NEAR(s.x, x < 0.0f ? 320.0f - side : 320.0f + side, 0.05f) << "behind goes to a side, never mid screen";
  }
  off = false;
  // Here x = 320 + 320 * 1 / 10 = 352 lies in the safe range, while y = 240 + 700 * 20 / 10 = 1640
  // lies far outside the 480 lines. The pinned y is then 24.72 + 16 = 40.72 from one of the two
  // edges.
  s = ProjectTipToScreen(v, vector3d(1.0f, -20.0f, 10.0f), &off);
  EXPECT_TRUE(off);
  EXPECT_NEAR(s.x, 352.0f, 1e-3f) << "its own x";
  EXPECT_TRUE(s.y == 480.0f * 0.103f * 0.5f + 16.0f || s.y == 480.0f - (480.0f * 0.103f * 0.5f + 16.0f));
}

TEST_F(ButtonTips, a_gone_entity_anchors_the_tip_at_its_stored_point) {
  // This record is not one of the tips: GetTipPoint works from the record it is given.
  button_tip t;
  t.entity = target->handle;
  EXPECT_EQ(tips.GetTipPoint(t).z, 8.0f) << "a prop stands at its position";
  t.point = vector3d(1.0f, 2.0f, 3.0f);
  target.reset();
  EXPECT_EQ(tips.GetTipPoint(t).y, 2.0f);
}

}  // namespace
