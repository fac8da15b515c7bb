#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/locks/recursive_lock.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/root/ui_game_links.h"
#include "ui/loading_screen.h"
#include "ui/widgets/widget_records.h"
#include "resources/packs/resource_context.h"
#include "ui/front_end.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/front_end_input.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/scene/light_widget.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"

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

// The HUD reset empties the objective text and the message box, ends a
// running conversation as one that ended (its controls back after the
// cool-down), leaves the zoom map idle, drops the boss panel's mode and
// portrait and counts the upgrade tiers the collected count reaches again.
TEST_F(FrontEndHost, TheHudResetEndsTheConversationAndIdlesTheZoomMap) {
  root->conversation_menu->active = 1;
  ASSERT_NE(root->mission_text, nullptr);
  ASSERT_NE(root->announcements, nullptr);
  ASSERT_NE(root->announcements->box, nullptr);
  root->mission_text->QueueMessage(mString("first"), 2.0f);
  root->mission_text->QueueMessage(mString("second"), 2.0f);
  root->announcements->AddMessage(mString("news"), 3.0f, 7, 0, 1.0f, 0xffffffffu);
  ASSERT_FALSE(root->announcements->box->Messages().empty());
  root->zoom_map->open = 1;
  ASSERT_NE(root->enemy_health, nullptr);
  root->enemy_health->boss_mode = 1;
  root->enemy_health->boss_icon_fixed = 1;
  upgrade_manager store;
  store.level_thresholds = {0, 10, 20, 30};
  store.collectible_level = 0;
  quest_manager quests;
  quests.collected_count = 20;
  g_upgrade_manager = &store;
  g_quest_manager = &quests;
  root->ResetHUD();
  g_upgrade_manager = nullptr;
  g_quest_manager = nullptr;
  EXPECT_FALSE(root->conversation_menu->IsActive());
  EXPECT_FLOAT_EQ(root->conversation_menu->cool_down, conversation_menu_system::end_cool_down);
  EXPECT_TRUE(root->mission_text->queue.empty());
  EXPECT_EQ(root->mission_text->current, nullptr);
  EXPECT_TRUE(root->announcements->box->Messages().empty());
  EXPECT_FALSE(root->zoom_map->IsShowing());
  EXPECT_EQ(root->GetLightingMode(), 0);
  EXPECT_EQ(root->enemy_health->boss_mode, 0);
  EXPECT_EQ(root->enemy_health->boss_icon_fixed, 0);
  EXPECT_EQ(store.get_level(), 3);
}

// The boss and grunt panel setters reach the enemy health manager.
TEST_F(FrontEndHost, TheBossAndGruntSettersReachTheEnemyHealthManager) {
  ASSERT_NE(root->enemy_health, nullptr);
  root->SetBossHealthIconEntity(0x1234);
  EXPECT_EQ(root->enemy_health->boss, 0x1234u);
  root->SetGruntWidgetEnabled(false);
  EXPECT_EQ(root->enemy_health->grunt_bars_enabled, 0);
  root->SetGruntWidgetEnabled(true);
  EXPECT_EQ(root->enemy_health->grunt_bars_enabled, 1);
}

// The scrapbook wins over the dialog, the dialog over the zoom map.
// The sense effect: either effect byte, or the hero's current state with
// flag 0x800; no hero (no state) and no byte is no effect. The black-screen
// colour goes to the loading screen's fade colour.
TEST_F(FrontEndHost, TheSenseEffectAndTheBlackScreenColour) {
  static uint32_t state_flags = 0;
  static bool has_state = false;
  ui_game_services s = ui_game_links();
  s.hero_state_flags = [](uint32_t* flags) {
    *flags = state_flags;
    return has_state;
  };
  scoped_install<ui_game_services> game{ui_game_links, s};
  const struct {
    uint8_t byte0, byte1;
    bool has_state;
    uint32_t flags;
    bool wanted;
  } rows[] = {
      {0, 0, false, 0x800, false}, {1, 0, false, 0, true},    {0, 1, false, 0, true},
      {0, 0, true, 0x800, true},   {0, 0, true, 0x7FF, false}, {0, 0, true, 0xFFFFF7FF, false},
  };
  for (const auto& r : rows) {
    g_ui_sense_effect_bytes[0] = r.byte0;
    g_ui_sense_effect_bytes[1] = r.byte1;
    has_state = r.has_state;
    state_flags = r.flags;
    EXPECT_EQ(root->IsSenseEffectWanted(), r.wanted) << int(r.byte0) << int(r.byte1) << r.has_state << r.flags;
  }
  g_ui_sense_effect_bytes[0] = g_ui_sense_effect_bytes[1] = 0;
  ASSERT_NE(root->loading_screen, nullptr);
  root->SetBlackscreenColour(color32{255, 255, 255, 128});
  EXPECT_EQ(root->loading_screen->colour.r, 255);
  EXPECT_EQ(root->loading_screen->colour.a, 128);
}

TEST_F(FrontEndHost, TheLightingModeFollowsTheFullScreenInterface) {
  EXPECT_EQ(root->GetLightingMode(), 0);
  root->zoom_map->open = 1;
  EXPECT_EQ(root->GetLightingMode(), 2);
  root->objectives_dialog->SetVisible(true);
  EXPECT_EQ(root->GetLightingMode(), 3);
  root->objectives_dialog->SetVisible(false);
  root->zoom_map->open = 0;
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

// The order against the other takers (the resource lookups take the
// partition lock, then the context lock): while another thread holds the
// context lock, entering the front end waits for it already holding the
// partition lock, the order every taker keeps, so no two takers can each
// hold the lock the other waits for.
TEST_F(FrontEndHost, EnteringTheFrontEndTakesThePartitionLockBeforeTheContextLock) {
  recursive_lock_enter(&resource_context_lock);
  std::atomic<bool> started{false};
  std::thread entering([&] {
    started.store(true);
    g_fe_manager->StartFrontEnd();
  });
  while (!started.load()) std::this_thread::yield();
  // It reaches the context lock with the partition lock held; a wrong order
  // would wait there holding nothing (given up after 2 s).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (resource_system_lock.owner == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Still held a while later: it waits holding it (the slot lookup before
  // takes it only for a moment).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool partition_held_while_waiting = resource_system_lock.owner != 0;
  const bool entered_early = front_end_running();
  recursive_lock_release(&resource_context_lock);
  entering.join();
  EXPECT_TRUE(partition_held_while_waiting);
  EXPECT_FALSE(entered_early);
  EXPECT_TRUE(front_end_running());
  EXPECT_EQ(resource_system_lock.owner, 0u);
  EXPECT_EQ(resource_context_lock.owner, 0u);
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

namespace {

// The point lights of a lit UI scene: (x, y, z) of each, in list order.
std::vector<std::array<float, 3>> lights_of(nglLightContext* context) {
  std::vector<std::array<float, 3>> out;
  for (nglLightRecord* r = context->lights; r != nullptr && r != ngl_light_list_end(context); r = r->next)
    out.push_back({r->light_data->where[0], r->light_data->where[1], r->light_data->where[2]});
  return out;
}

// Each lighting mode lights the UI with its own triple, each light at its
// widget's position scaled by 0.01 with y turned over (no UI camera); a
// light outside the scene's frustum is left out.
TEST_F(FrontEndHost, EachLightingModeAddsItsOwnTripleOfLights) {
  delete root->camera;
  root->camera = nullptr;
  for (int mode = 0; mode < 4; ++mode)
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(root->lights[mode][i], nullptr);
      root->lights[mode][i]->SetPosition(100.0f * i + 10.0f * mode, 50.0f, 500.0f);
      root->lights[mode][i]->parameters->light_distance_b = 50.0f;  // radius 0.5
    }
  root->lights[3][2]->SetPosition(0.0f, 0.0f, -5000.0f);  // behind the near plane
  struct row {
    int mode;
    void (*arrange)(UIFrontEnd*);
    size_t count;
  } rows[] = {
      {0, [](UIFrontEnd*) {}, 3},
      {2, [](UIFrontEnd* r) { r->zoom_map->open = 1; }, 3},
      {3, [](UIFrontEnd* r) { r->objectives_dialog->SetVisible(true); }, 2},
  };
  for (const row& r : rows) {
    ngl_reset_frame();
    r.arrange(root);
    ASSERT_EQ(root->GetLightingMode(), r.mode);
    nglLightContext* remembered = root->BeginLitScene("lights");
    // The lights are the scene's; the widgets' light set is its environment.
    std::vector<std::array<float, 3>> lit = lights_of(nglGetCurrentScene()->light_context);
    nglListEndScene();
    nglSetLightContext(remembered);
    ASSERT_EQ(lit.size(), r.count) << r.mode;
    // The context's list holds the last light added first.
    for (size_t k = 0; k < lit.size(); ++k) {
      const size_t i = lit.size() - 1 - k;
      EXPECT_FLOAT_EQ(lit[k][0], 1.0f * i + 0.1f * r.mode) << r.mode << " " << i;
      EXPECT_FLOAT_EQ(lit[k][1], -0.5f);
      EXPECT_FLOAT_EQ(lit[k][2], 5.0f);
    }
  }
  root->zoom_map->open = 0;
  root->objectives_dialog->SetVisible(false);
  g_igo_draw.light_set = nullptr;
  g_igo_draw.camera = nullptr;
  ngl_reset_frame();
}

// With the UI camera each light's (x, -y, z) turns through the camera's
// matrix (x X + y Y + z Z + P), the matrix the scene looks through, so the
// light keeps its place in the camera's view.
TEST_F(FrontEndHost, TheUICameraTurnsTheLightsWithIt) {
  ASSERT_NE(root->camera, nullptr);
  for (int i = 0; i < 3; ++i) {
    root->lights[0][i]->SetPosition(100.0f * i, 50.0f, 500.0f);
    root->lights[0][i]->parameters->light_distance_b = 50.0f;
  }
  matrix4x4& m = root->camera->current;
  m.set_identity();
  m.m[0][0] = 0.0f, m.m[0][1] = 1.0f;   // X = (0, 1, 0)
  m.m[1][0] = -1.0f, m.m[1][1] = 0.0f;  // Y = (-1, 0, 0)
  m.m[3][0] = 10.0f;                    // P = (10, 0, 0)
  ngl_reset_frame();
  ASSERT_EQ(root->GetLightingMode(), 0);
  nglLightContext* remembered = root->BeginLitScene("lights");
  // The lights are the scene's; the widgets' light set is its environment.
  std::vector<std::array<float, 3>> lit = lights_of(nglGetCurrentScene()->light_context);
  nglListEndScene();
  nglSetLightContext(remembered);
  ASSERT_EQ(lit.size(), 3u);
  for (size_t k = 0; k < lit.size(); ++k) {
    const float x = 1.0f * static_cast<float>(lit.size() - 1 - k);
    EXPECT_FLOAT_EQ(lit[k][0], 10.0f + 0.5f) << k;
    EXPECT_FLOAT_EQ(lit[k][1], x) << k;
    EXPECT_FLOAT_EQ(lit[k][2], 5.0f) << k;
  }
  g_igo_draw.light_set = nullptr;
  g_igo_draw.camera = nullptr;
  g_igo_draw.camera_attached_to = nullptr;
  ngl_reset_frame();
}

}  // namespace
