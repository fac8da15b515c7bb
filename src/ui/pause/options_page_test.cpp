#include "ui/pause/options_page.h"

#include <gtest/gtest.h>

#include <string>

#include "hwospc/input/input_mgr.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/input/ui_buttons.h"
#include "ui/pause/panels/boolean_sub_panel.h"
#include "ui/pause/panels/gamma_sub_panel.h"
#include "ui/pause/panels/option_switches.h"
#include "ui/pause/panels/options_controller.h"
#include "ui/pause/panels/panels_test_support.h"
#include "ui/pause/panels/slider_sub_panel.h"
#include "ui/pause/save_load_panel.h"
#include "ui/pause/verify_dialog.h"
#include "ui/text/text.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/widgets/widget_model_test_support.h"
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

// Each switch entry opens the one boolean panel with its own kind and
// label, and left there flips that setting alone.
TEST_F(OptionsPage, EachSwitchEntryOpensTheBooleanPanelOnItsOwnSetting) {
  using panels_test::game_settings;
  scoped_install<ui_game_services> settings(ui_game_links, panels_test::settings_services());
  input_mgr* saved = g_input_mgr;
  input_mgr manager;
  g_input_mgr = &manager;
  struct row {
    int32_t entry;
    int32_t kind;
    const char* label;
    bool autosave, inverted, muted;
  };
  const row rows[] = {
      {2, option_switch_autosave, "T944", false, false, false},
      {6, option_switch_camera_invert, "T3080", true, true, false},
      {7, option_switch_vibration, "T384", true, false, true},
  };
  for (const row& r : rows) {
    game_settings::now() = game_settings();
    manager.rumble_muted = false;
    page_t page;
    page.Init();
    page.Activate();
    page.HighlightEntry(r.entry);
    page.OnConfirm();
    ASSERT_EQ(page.GetOpenPanel(), page.boolean_panel) << r.entry;
    EXPECT_EQ(page.boolean_panel->kind, r.kind);
    EXPECT_STREQ(page.boolean_panel->label->GetText().c_str(), r.label);
    run(page, 0.55f);
    page.OnLeft();
    EXPECT_EQ(game_settings::now().autosave, r.autosave) << r.entry;
    EXPECT_EQ(game_settings::now().camera_inverted, r.inverted) << r.entry;
    EXPECT_EQ(manager.rumble_muted, r.muted) << r.entry;
  }
  g_input_mgr = saved;
}

// The volume entry opens the sliders on the top one every time; the gamma
// and controller entries open their own panels, the controller page with
// the pad's picture as its child.
TEST_F(OptionsPage, TheVolumeGammaAndControllerEntriesOpenTheirPanels) {
  page_t page;
  page.Init();
  page.Activate();
  page.volume_panel->SelectSlider(2);
  page.HighlightEntry(4);
  page.OnConfirm();
  EXPECT_EQ(page.GetOpenPanel(), page.volume_panel);
  EXPECT_EQ(page.volume_panel->selected, 0);
  page.Activate();
  page.Update(0.0f);
  page.HighlightEntry(5);
  page.OnConfirm();
  EXPECT_EQ(page.GetOpenPanel(), page.gamma_panel);
  EXPECT_TRUE(page.gamma_panel->IsVisible());
  page.Activate();
  page.Update(0.0f);
  page.HighlightEntry(3);
  page.OnConfirm();
  EXPECT_EQ(page.GetOpenPanel(), page.controller_page);
  ASSERT_EQ(page.controller_page->free_widgets.size(), 1u);
  EXPECT_NE(dynamic_cast<IGO3DScrapbook_Options_Controller*>(page.controller_page->free_widgets.front()), nullptr);
}

// Ten marker pairs are looked up, "ui_options_active_01" to
// "ui_options_active_010", although no list has more than nine entries.
// Only the highlighted entry's active part shows, and only while no panel
// is open; the selected parts never show.
TEST_F(OptionsPage, TenMarkerPairsAreLookedUpAndOnlyTheHighlightedActivePartShows) {
  std::vector<std::string> names = {"frame"};
  for (int n = 1; n <= 10; ++n) {
    names.push_back("ui_options_active_0" + std::to_string(n));
    names.push_back("ui_options_selected_0" + std::to_string(n));
  }
  widget_model_world world;
  world.add_model("ui_options_model", names);
  page_t page;
  page.Init();
  ASSERT_NE(page.LoadModel(compute_string_hash("ui_options_model")), nullptr);
  page.BindAssets();
  auto at = [&page](const std::string& name) { return page.FindMemberIndex(compute_string_hash(name.c_str())); };
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(page.active_parts[n - 1], at("ui_options_active_0" + std::to_string(n))) << n;
    EXPECT_GE(page.selected_parts[n - 1], 0) << n;
  }
  EXPECT_EQ(page.free_widgets.size(), 5u) << "the five panels";
  page.Activate();
  page.HighlightEntry(8);
  EXPECT_TRUE(page.IsMemberDrawn(page.active_parts[8]));
  EXPECT_FALSE(page.IsMemberDrawn(page.active_parts[0]));
  EXPECT_FALSE(page.IsMemberDrawn(page.active_parts[9])) << "the tenth pair never has an entry";
  EXPECT_FALSE(page.IsMemberDrawn(page.selected_parts[8]));
  EXPECT_TRUE(page.IsMemberDrawn(at("frame")));
  page.HighlightEntry(4);
  page.OnConfirm();
  EXPECT_FALSE(page.IsMemberDrawn(page.active_parts[4])) << "a panel is open";
}

}  // namespace
