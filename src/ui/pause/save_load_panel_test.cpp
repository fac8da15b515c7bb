#include "ui/pause/save_load_panel.h"

#include <gtest/gtest.h>

#include "resources/text/global_text_table.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/pause/verify_dialog.h"
#include "ui/root/ui_front_end.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/loading_screen.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "ui/widgets/menus/list_box.h"
#include "world/missions/quests/quest_manager.h"

namespace {

using front_end_test::fake_game;
using front_end_test::recorded;
using panel_t = IGO3DScrapbook_Options_SaveLoadSubPanel;

class SaveLoadPanel : public front_end_test::front_end_fixture {
 protected:
  void SetUp() override {
    front_end_fixture::SetUp();
    panel.Init();
  }
  // Frames until the panel's dialogs have slid (0.4 s).
  void settle(float seconds = 0.4f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) panel.Update(0.05f);
  }
  void confirm_when_ready() {
    settle();
    panel.OnConfirm();
  }
  std::string question_text() const { return panel.question->message->GetText().c_str(); }
  panel_t panel;
};

// Saving opens on row 1; up stays there, down stops at row 3; an empty slot
// is written at once and the panel fades out without a question.
TEST_F(SaveLoadPanel, SavingIntoAnEmptySlotWritesAtOnceAndCloses) {
  panel.load_mode = false;
  panel.AdvanceSave();
  EXPECT_EQ(panel.selected_row, 1);
  EXPECT_EQ(panel.state, panel_t::state_choosing);
  panel.OnUp();
  EXPECT_EQ(panel.selected_row, 1);
  for (int i = 0; i < 4; ++i) panel.OnDown();
  EXPECT_EQ(panel.selected_row, 3);
  panel.OnUp();
  settle(0.5f);
  panel.OnConfirm();
  EXPECT_EQ(recorded("save_slots::request_save"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(panel.state, panel_t::state_idle);
  EXPECT_FALSE(panel.question->IsVisible());
  settle(0.6f);
  EXPECT_FALSE(panel.IsVisible()) << "idle, the panel closes itself";
}

// A used slot asks 3031 with its number and cancel keeps the row; yes saves.
// A slot that cannot be written shows the error notice and stays choosing;
// cancel is ignored while it shows and confirm only slides it away.
TEST_F(SaveLoadPanel, UsedSlotsAskAndUnwritableSlotsShowTheError) {
  fake_game::now().slot_state[2] = 1;
  fake_game::now().slot_state[3] = 3;
  panel.AdvanceSave();
  panel.OnDown();
  settle(0.5f);
  panel.OnConfirm();
  EXPECT_EQ(panel.state, panel_t::state_confirming);
  panel.Update(0.05f);
  ASSERT_TRUE(panel.question->IsVisible());
  EXPECT_EQ(question_text(), std::string(ui_format_text(global_text_by_index(3031), {2}).c_str()));
  panel.OnCancel();
  EXPECT_EQ(panel.state, panel_t::state_confirming) << "cancel while the question slides in is ignored";
  settle();
  panel.OnCancel();
  EXPECT_EQ(panel.state, panel_t::state_choosing);
  EXPECT_EQ(panel.selected_row, 2);
  settle();
  panel.OnConfirm();
  confirm_when_ready();
  EXPECT_EQ(recorded("save_slots::request_save"), (std::vector<std::string>{"2"}));

  panel_t other;
  other.Init();
  other.AdvanceSave();
  other.OnDown();
  other.OnDown();
  other.OnConfirm();
  EXPECT_EQ(other.state, panel_t::state_choosing);
  EXPECT_TRUE(other.error->IsVisible());
  EXPECT_TRUE(other.IsBusy());
  for (int i = 0; i < 8; ++i) other.Update(0.05f);
  other.OnCancel();
  EXPECT_TRUE(other.error->IsVisible());
  other.OnConfirm();
  EXPECT_EQ(other.error->slide_state, 5);
  EXPECT_EQ(recorded("save_slots::request_save").size(), 1u);
}

// Loading opens on row 0; an empty slot does nothing; the question is 3088
// with the autosave empty (and always for row 0) and 3089 with it used.
TEST_F(SaveLoadPanel, LoadAsksTheRightQuestionAndRefusesEmptySlots) {
  struct {
    int32_t autosave, row, text;
  } cases[] = {{0, 2, 3088}, {3, 2, 3088}, {1, 2, 3089}, {2, 2, 3089}, {1, 0, 3088}};
  for (const auto& c : cases) {
    fake_game::now().slot_state[0] = c.autosave;
    fake_game::now().slot_state[1] = 0;
    fake_game::now().slot_state[2] = 1;
    if (c.row == 0) fake_game::now().slot_state[0] = 1;
    panel_t p;
    p.Init();
    p.load_mode = true;
    p.AdvanceLoad();
    EXPECT_EQ(p.selected_row, 0);
    p.OnDown();
    p.OnConfirm();
    EXPECT_EQ(p.state, panel_t::state_choosing) << "slot 1 is empty";
    for (int i = 1; i < c.row; ++i) p.OnDown();
    if (c.row == 0) p.OnUp();
    p.OnConfirm();
    ASSERT_EQ(p.state, panel_t::state_confirming);
    p.Update(0.05f);
    EXPECT_STREQ(p.question->message->GetText().c_str(), global_text_by_index(c.text)) << c.autosave << " " << c.row;
  }
}

// Yes starts request_load; while the request is pending the panel waits
// (no time-out) with the highlight on row 0; when it ends, whether or not
// the storage took it, the menu closes and a held black screen comes up.
TEST_F(SaveLoadPanel, AFinishedLoadClosesTheMenuBehindAHeldBlackScreen) {
  quest_manager quests;
  quest_manager* saved_quests = g_quest_manager;
  g_quest_manager = &quests;
  fake_game::now().slot_state[1] = 1;
  panel.load_mode = true;
  panel.AdvanceLoad();
  panel.OnDown();
  panel.OnConfirm();
  panel.Update(0.05f);
  confirm_when_ready();
  EXPECT_EQ(recorded("save_slots::request_load"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(panel.state, panel_t::state_loading);
  fake_game::now().pending = true;
  for (int i = 0; i < 200; ++i) panel.Update(0.05f);
  EXPECT_EQ(panel.state, panel_t::state_loading);
  EXPECT_EQ(panel.names->GetSelected(), 0);
  panel.OnUp();
  panel.OnCancel();
  EXPECT_EQ(panel.state, panel_t::state_loading);
  fake_game::now().pending = false;
  panel.Update(0.05f);
  EXPECT_EQ(panel.state, panel_t::state_loading) << "the question slides away first";
  settle();
  EXPECT_EQ(panel.state, panel_t::state_idle);
  EXPECT_FALSE(panel.question->IsVisible());
  EXPECT_EQ(recorded("ui_sound"), std::vector<std::string>{}) << "the bus stop is posted, not a UI sound";
  EXPECT_EQ(recorded("game_time_dilation_reset").size(), 1u);
  EXPECT_EQ(recorded("IGO3DScrapbook::Close").size(), 1u);
  ASSERT_NE(root->loading_screen, nullptr);
  EXPECT_TRUE(root->loading_screen->IsVisible());
  EXPECT_EQ(quests.hold_blackscreen, 1);
  g_quest_manager = saved_quests;
}

// Screen terms: a row above the window becomes its first, a row past its
// last place its last, the window never above row 0, rows clamped to the
// items. Eight rows here so that the window of four can scroll.
TEST_F(SaveLoadPanel, HighlightRowKeepsTheRowOnScreen) {
  for (int i = 0; i < 4; ++i) {
    panel.names->AddTextBack(mString("extra"));
    panel.times->AddTextBack(mString(""));
  }
  struct {
    int32_t first, row, want_row, want_first;
  } cases[] = {{4, 1, 1, 1}, {0, 3, 3, 0}, {0, 6, 6, 3}, {2, 4, 4, 2}, {0, -5, 0, 0}, {0, 9, 7, 4}};
  for (const auto& c : cases) {
    panel.names->ClearSelection();
    panel.names->SetFirstVisible(c.first);
    panel.HighlightRow(c.row);
    EXPECT_EQ(panel.names->GetSelected(), c.want_row) << c.row;
    EXPECT_EQ(panel.times->GetSelected(), c.want_row) << c.row;
    EXPECT_EQ(panel.names->GetFirstVisible(), c.want_first) << c.first << " " << c.row;
  }
}

// The selected row shows both its markers; the others their slot marker
// only, and the autosave row's only in load mode.
TEST_F(SaveLoadPanel, RowMarkersFollowTheSelectionAndTheMode) {
  for (int32_t row = 0; row < panel_t::rows; ++row) {
    panel.slot_parts[row] = 10 + row;
    panel.selected_slot_parts[row] = 20 + row;
  }
  panel.selected_row = 2;
  for (bool load : {false, true}) {
    panel.load_mode = load;
    EXPECT_TRUE(panel.IsMemberDrawn(12));
    EXPECT_TRUE(panel.IsMemberDrawn(22));
    EXPECT_TRUE(panel.IsMemberDrawn(11));
    EXPECT_FALSE(panel.IsMemberDrawn(21));
    EXPECT_EQ(panel.IsMemberDrawn(10), load);
    EXPECT_FALSE(panel.IsMemberDrawn(20));
    EXPECT_TRUE(panel.IsMemberDrawn(5)) << "not a marker";
  }
}

TEST(SaveSlotTimeText, MonthFromOneHourUnpaddedMinutePadded) {
  calendar_time t{};
  t.minute = 7;
  t.hour = 9;
  t.day = 12;
  t.month = 11;
  t.year = 108;
  EXPECT_STREQ(save_slot_time_text(t).c_str(), "12/12/2008 9:07");
  t.minute = 30;
  t.hour = 10;
  EXPECT_STREQ(save_slot_time_text(t).c_str(), "12/12/2008 10:30");
}

}  // namespace
