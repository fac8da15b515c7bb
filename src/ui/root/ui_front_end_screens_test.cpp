#include <gtest/gtest.h>

#include "core/locks/recursive_lock.h"
#include "resources/packs/resource_context.h"
#include "ui/front_end.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end_input.h"
#include "ui/igo_scrapbook.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/widgets/list_box.h"

namespace {

using front_end_test::fake_game;
using front_end_test::recorded;

class FrontEndHost : public front_end_test::front_end_fixture {};

// Entering the front end sets the active flag and makes the three screens,
// hidden; a frame whose update answers false clears the flag.
TEST_F(FrontEndHost, StartingMakesTheScreensAndTheFlagEndsWithThem) {
  EXPECT_FALSE(front_end_running());
  start();
  EXPECT_TRUE(front_end_running());
  for (IGO3DWidget* s : {static_cast<IGO3DWidget*>(root->legal_screen), static_cast<IGO3DWidget*>(root->start_screen),
                         static_cast<IGO3DWidget*>(root->main_menu)}) {
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsVisible());
  }
  frame(2);  // mode 2 keeps the front end though nothing shows
  EXPECT_TRUE(front_end_running());
  frame(0);
  EXPECT_FALSE(front_end_running());
  fe_manager_destroy_screens();
  fe_manager_destroy_screens();
  EXPECT_EQ(root->main_menu, nullptr);
  EXPECT_EQ(recorded("UIFrontEnd::DestroyScreens").size(), 1u);
}

// Mode 1 shows the legal screen and mode 3 the start screen (the legal one
// hidden and done); in mode 1 the start screen updates but stays hidden.
TEST_F(FrontEndHost, TheModesShowTheLegalScreenThenTheStartScreen) {
  start();
  frame(1);
  EXPECT_TRUE(root->legal_screen->IsVisible());
  EXPECT_FALSE(root->start_screen->IsVisible());
  frame(1);
  EXPECT_FALSE(root->start_screen->IsVisible());
  frame(3);
  EXPECT_FALSE(root->legal_screen->IsVisible());
  EXPECT_EQ(root->legal_screen->done, 1);
  EXPECT_TRUE(root->start_screen->IsVisible());
  EXPECT_TRUE(root->start_screen->music_pending);
}

// Start hands the game to the device that pressed it, once: the controls
// are bound to it and the main menu opens on its first entry.
TEST_F(FrontEndHost, StartHandsTheGameToTheMainMenuOnce) {
  start();
  frame(3);
  press(ui_button_accept);
  EXPECT_FALSE(root->start_screen->IsVisible());
  EXPECT_TRUE(root->main_menu->IsVisible());
  EXPECT_EQ(root->main_menu->state, 0);
  EXPECT_EQ(root->main_menu->entry_cursor, 0);
  EXPECT_EQ(recorded("game::bind_player_controls").size(), 1u);
  for (int i = 0; i < 5; ++i) frame(3);
  EXPECT_EQ(recorded("game::bind_player_controls").size(), 1u);
  EXPECT_TRUE(front_end_running());
  // "New game" (progress, no save in slot 0) ends the front end.
  for (int i = 0; i < 20; ++i) frame(3);
  press(ui_button_confirm);
  EXPECT_EQ(root->main_menu->finished, 1);
  EXPECT_FALSE(front_end_running());
}

// The scrapbook wins over the dialog, the dialog over the zoom map.
TEST_F(FrontEndHost, TheLightingModeFollowsTheFullScreenInterface) {
  EXPECT_EQ(root->GetLightingMode(), 0);
  root->zoom_map->active = true;
  EXPECT_EQ(root->GetLightingMode(), 2);
  root->objectives_dialog->SetVisible(true);
  EXPECT_EQ(root->GetLightingMode(), 3);
  root->objectives_dialog->SetVisible(false);
  root->zoom_map->active = false;
  EXPECT_FALSE(root->IsBlackscreen());
  root->loading_screen->SetVisible(true);
  EXPECT_TRUE(root->IsBlackscreen());
}

// The screens are made with the partition lock and then the context lock
// held, as every other taker of the two takes them.
class LockProbeRoot : public UIFrontEnd {
 public:
  void CreateScreens() override {
    partition_held = resource_system_lock.count > 0;
    context_held = resource_context_lock.count > 0;
    UIFrontEnd::CreateScreens();
  }
  static inline bool partition_held = false, context_held = false;
};

TEST_F(FrontEndHost, ScreensAreMadeUnderBothResourceLocksWhichAreLeftAfter) {
  delete g_fe_manager->ui;
  g_fe_manager->ui = new LockProbeRoot;
  root = g_fe_manager->ui;
  g_fe_manager->StartFrontEnd();
  EXPECT_TRUE(LockProbeRoot::partition_held);
  EXPECT_TRUE(LockProbeRoot::context_held);
  EXPECT_EQ(resource_system_lock.count, 0u);
  EXPECT_EQ(resource_context_lock.count, 0u);
  EXPECT_EQ(resource_system_lock.owner, 0u);
}

}  // namespace

namespace {

// A new input device refills the main menu's entries and prompts and sets
// the start screen's title again.
class FrontEndDevices : public input_test {};

TEST_F(FrontEndDevices, ANewDeviceRefillsTheMenuAndTheTitle) {
  front_end_test::game_texts texts;
  FEManager manager;
  g_fe_manager = &manager;
  manager.CreateFrontEnd();
  ASSERT_NE(manager.ui, nullptr);
  manager.StartFrontEnd();
  UIFrontEnd* root = manager.ui;
  EXPECT_EQ(root->main_menu->short_list, 1);  // no device: the constructor leaves the option out
  EXPECT_STREQ(root->start_screen->title->GetText().c_str(), "T2489");
  input_mgr& m = empty_manager();
  m.add_device(new front_end_test::fake_keyboard);
  root->RebuildInputWidgets();
  EXPECT_EQ(root->main_menu->short_list, 1);
  EXPECT_STREQ(root->start_screen->title->GetText().c_str(), "T3523");
  m.add_device(new fake_device(1));
  root->RebuildInputWidgets();
  EXPECT_EQ(root->main_menu->short_list, 0);
  EXPECT_EQ(root->main_menu->entries->GetCount(), 6u);
  EXPECT_STREQ(root->start_screen->title->GetText().c_str(), "T2489");
  g_fe_manager = nullptr;
}

}  // namespace
