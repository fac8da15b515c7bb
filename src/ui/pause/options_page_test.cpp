#include "ui/pause/options_page.h"

#include <gtest/gtest.h>

#include "hwospc/input/input_mgr.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/input/ui_buttons.h"
#include "ui/pause/save_load_panel.h"
#include "ui/pause/verify_dialog.h"
#include "ui/text/text.h"
#include "ui/widgets/list_box.h"
#include "world/missions/mission_manager.h"

namespace {

using front_end_test::fake_game;
using front_end_test::recorded;
using page_t = IGO3DScrapbook_Options;

class OptionsPage : public front_end_test::front_end_fixture {
 protected:
  void SetUp() override {
    front_end_fixture::SetUp();
    saved_missions = g_mission_manager;
    g_mission_manager = &missions;
    missions.state = ms_starting;
  }
  void TearDown() override {
    g_mission_manager = saved_missions;
    front_end_fixture::TearDown();
  }
  void run(page_t& page, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) page.Update(0.05f);
  }
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
};

// Nine entries with a pad (or no device), seven with the keyboard: the
// controller picture and the pad-only switch are left out.
TEST_F(OptionsPage, NineEntriesWithAPadSevenWithTheKeyboard) {
  input_mgr* saved = g_input_mgr;
  g_input_mgr = nullptr;
  {
    page_t pad;
    pad.Init();
    EXPECT_EQ(pad.entries->GetCount(), 9u);
    EXPECT_EQ(page_t::entry_at(3), page_t::entry_controller);
  }
  input_mgr manager;
  g_input_mgr = &manager;
  ASSERT_TRUE(manager.add_device(new front_end_test::fake_keyboard));
  {
    page_t keys;
    keys.Init();
    EXPECT_EQ(keys.entries->GetCount(), 7u);
    EXPECT_EQ(page_t::entry_at(3), page_t::entry_volume);
    EXPECT_EQ(page_t::entry_at(6), page_t::entry_quit);
  }
  g_input_mgr = saved;
}

// Up from the first entry wraps to the last, down from the last to the
// first, the list scrolled to keep it shown.
TEST_F(OptionsPage, TheHighlightWrapsAtBothEnds) {
  page_t page;
  page.Init();
  page.Activate();
  EXPECT_EQ(page.highlighted, 0);
  page.OnUp();
  EXPECT_EQ(page.highlighted, 8);
  EXPECT_EQ(page.entries->GetSelected(), 8);
  page.OnDown();
  EXPECT_EQ(page.highlighted, 0);
  EXPECT_EQ(page.entries->GetFirstVisible(), 0);
  EXPECT_EQ(recorded("ui_sound"), (std::vector<std::string>{"ui_scroll_up", "ui_scroll_down"}));
}

// Save opens the panel on row 1 and the page hands it the input once it has
// faded in; the list hides while it is open, and when the panel has closed
// itself (cancel) the page takes the input back.
TEST_F(OptionsPage, SaveOpensThePanelAndInputGoesToIt) {
  page_t page;
  page.Init();
  page.Activate();
  page.OnConfirm();
  ASSERT_TRUE(page.panel_open);
  EXPECT_EQ(page.GetOpenPanel(), page.save_load);
  EXPECT_EQ(page.save_load->selected_row, 1);
  EXPECT_TRUE(page.IsInputBlocked());
  page.OnDown();
  EXPECT_EQ(page.save_load->selected_row, 1) << "still fading in";
  run(page, 0.55f);
  EXPECT_FALSE(page.entries->IsVisible());
  page.OnDown();
  EXPECT_EQ(page.save_load->selected_row, 2);
  EXPECT_EQ(page.highlighted, 0);
  page.OnCancel();
  run(page, 0.6f);
  EXPECT_FALSE(page.panel_open);
  EXPECT_TRUE(page.entries->IsVisible());
  page.OnDown();
  EXPECT_EQ(page.highlighted, 1);
}

// In a mission without leave to save the save entry opens nothing and the
// cannot-save notice shows while it is highlighted; with no mission manager
// saving is never allowed.
TEST_F(OptionsPage, CanSaveNeedsAMissionManagerAndNoMission) {
  ui_input_flag = true;
  page_t page;
  page.Init();
  page.Activate();
  EXPECT_TRUE(page_t::CanSave());
  missions.state = ms_in_mission;
  EXPECT_FALSE(page_t::CanSave());
  missions.storage_save_allowed = true;
  EXPECT_TRUE(page_t::CanSave());
  missions.storage_save_allowed = false;
  page.OnConfirm();
  EXPECT_FALSE(page.panel_open);
  page.Update(0.05f);
  EXPECT_TRUE(page.cannot_save->IsVisible());
  page.OnDown();
  page.Update(0.05f);
  EXPECT_FALSE(page.cannot_save->IsVisible());
  g_mission_manager = nullptr;
  EXPECT_FALSE(page_t::CanSave());
  // While the pad's input flag is down the input notice replaces it.
  page.OnUp();
  ui_input_flag = false;
  page.Update(0.05f);
  EXPECT_TRUE(page.input_notice->IsVisible());
  EXPECT_FALSE(page.cannot_save->IsVisible());
  ui_input_flag = true;
}

// Quit asks first; cancel in the shown question dismisses it and starts the
// page over; confirm in it ends the program. Confirm does nothing while a
// storage request is pending.
TEST_F(OptionsPage, TheQuitQuestion) {
  page_t page;
  page.Init();
  page.Activate();
  fake_game::now().pending = true;
  page.OnUp();
  page.OnConfirm();
  EXPECT_FALSE(page.quit_dialog->IsVisible());
  fake_game::now().pending = false;
  page.OnConfirm();
  ASSERT_TRUE(page.quit_dialog->IsVisible());
  EXPECT_TRUE(page.panel_open);
  page.OnCancel();
  EXPECT_TRUE(page.quit_dialog->IsVisible()) << "still sliding in";
  run(page, 0.4f);
  page.OnCancel();
  EXPECT_EQ(page.quit_dialog->slide_state, 5);
  EXPECT_EQ(page.highlighted, 0);
  EXPECT_TRUE(recorded("platform_shutdown").empty());
  run(page, 0.4f);
  EXPECT_FALSE(page.panel_open);
  page.OnUp();
  page.OnConfirm();
  run(page, 0.4f);
  page.OnConfirm();
  EXPECT_EQ(recorded("platform_shutdown").size(), 1u);
}

}  // namespace
