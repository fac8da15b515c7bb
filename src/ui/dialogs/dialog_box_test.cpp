#include "ui/dialogs/dialog_box.h"

#include <gtest/gtest.h>

#include "entity/events/event_registry.h"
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
    achievement_tracker::destroy();
    achievement_tracker::get()->start();
  }
  void TearDown() override {
    achievement_tracker::destroy();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  dialog_game_scope game;
  dialog_box box;
};

TEST_F(ChoiceBox, ConfirmCountsOnlyAfterTwoSeconds) {
  box.Begin(true);
  box.Update(1.0f);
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
  box.Update(3.0f);
  box.Toggle();
  box.Confirm();
  EXPECT_EQ(box.Side(), 0);
  EXPECT_FALSE(box.IsDecided()) << "one update since Begin";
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
  box.Update(0.0f);
  EXPECT_EQ(dialog_game::now().frozen, 0);
  EXPECT_EQ(box.freeze_count, 0);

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

}  // namespace
