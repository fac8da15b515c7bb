#include "ui/root/script_dialog_entries.h"

#include <gtest/gtest.h>

#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/root/ui_root_test_support.h"

namespace {

// A script's box replaced by another one: the first one's serial is no
// longer current and the hero freeze it took goes with it, so only the new
// box holds the hero.
TEST(ScriptChoiceDialog, AReplacedBoxIsNoLongerCurrentAndReleasesTheHero) {
  dialog_game_scope game;
  ui_root_test::root_scope root;
  const uint32_t first = ui_choice_dialog_show();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(ui_choice_dialog_current(), first);
  EXPECT_EQ(dialog_game::now().frozen, 1);
  const uint32_t second = ui_choice_dialog_show();
  EXPECT_NE(second, first);
  EXPECT_EQ(ui_choice_dialog_current(), second);
  EXPECT_EQ(dialog_game::now().frozen, 1);
  EXPECT_FALSE(ui_choice_dialog_finished());
  ui_choice_dialog_answer(true);
  EXPECT_TRUE(ui_choice_dialog_finished());
  EXPECT_TRUE(ui_choice_dialog_choice());
}

// A closed box counts as no wait's box from the close on; it stays with the
// root until its updates have released the hero.
TEST(ScriptChoiceDialog, AClosedBoxReleasesTheHeroOnItsLaterUpdates) {
  dialog_game_scope game;
  ui_root_test::root_scope root;
  ui_choice_dialog_show();
  ui_choice_dialog_answer(false);
  EXPECT_FALSE(ui_choice_dialog_choice());
  ui_choice_dialog_close();
  EXPECT_EQ(ui_choice_dialog_current(), 0u);
  ASSERT_NE(root.ui->choice_dialog, nullptr);
  for (int i = 0; i < 3; ++i) root.ui->choice_dialog->Update(0.1f);
  EXPECT_EQ(dialog_game::now().frozen, 0);
}

// A box the UI opened itself (a conversation's choice line) is no script's.
TEST(ScriptChoiceDialog, ABoxTheUiOpenedCountsAsNone) {
  dialog_game_scope game;
  ui_root_test::root_scope root;
  auto* own = new dialog_box;
  own->Begin(false);
  root.ui->choice_dialog = own;
  EXPECT_EQ(ui_choice_dialog_current(), 0u);
}

TEST(ScriptChoiceDialog, WithoutARootNothingIsShown) {
  EXPECT_EQ(ui_choice_dialog_show(), 0u);
  EXPECT_EQ(ui_choice_dialog_current(), 0u);
  EXPECT_FALSE(ui_choice_dialog_finished());
  ui_choice_dialog_close();
  ui_choice_dialog_answer(true);
  EXPECT_FALSE(ui_conversation_start(nullptr, 1, 0));
  EXPECT_EQ(ui_conversation_started(), nullptr);
  EXPECT_FALSE(ui_conversation_active());
}

}  // namespace
