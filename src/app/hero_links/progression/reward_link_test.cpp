#include "app/hero_links/progression/reward_link.h"
#include "app/entity_links/interfaces_game_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/game/game_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_interface_services.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/reward_services.h"
#include "ui/dialogs/message_box.h"
#include "ui/front_end.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"

namespace {

// A combo of fifty hits awards its achievement through the tracker the game
// keeps; without a tracker nothing happens.
TEST(RewardLink, AchievementsReachTheGamesTracker) {
  install_interfaces_game();
  interfaces_game().award_achievement(77);  // no tracker yet: nothing, no crash
  achievement_tracker* tracker = achievement_tracker::get();
  ASSERT_NE(tracker, nullptr);
  tracker->start();
  interfaces_game().award_achievement(77);
  EXPECT_TRUE(tracker->is_awarded(77));
  EXPECT_EQ(interfaces_game().find_global_text_index(0x12345678u), -1) << "no global texts loaded";
  remove_interfaces_game();
  achievement_tracker::destroy();
}

// The experience block is the mission manager's byte, read through the
// installed rewards; without a mission manager nothing blocks.
TEST(RewardLink, TheMissionStatesByteBlocksExperience) {
  install_interfaces_game();
  EXPECT_FALSE(interfaces_game().mission_blocks_experience());
  mission_manager missions;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &missions;
  EXPECT_FALSE(interfaces_game().mission_blocks_experience());
  missions.experience_block = 1;
  EXPECT_TRUE(interfaces_game().mission_blocks_experience());
  g_mission_manager = saved;
  remove_interfaces_game();
}

struct played_effect {
  entity_base* on;
  uint32_t name;
  uint32_t kind;
  bool has_po;
  vector3d at;
};
std::vector<played_effect> g_played;

// The level effects of the combo reach the world entity at the point the
// view shows at the screen point and depth, through the installed rewards.
TEST(RewardLink, ScreenPointEffectsPlayOnTheWorldEntityAtTheUnprojectedPoint) {
  g_played.clear();
  entity_interface_services fx = entity_interfaces();
  fx.ise_request = [](entity_base* e, const ise_effect_request& r) -> uint32_t {
    vector3d at(0, 0, 0);
    if (r.offset_po != nullptr) at = vector3d(r.offset_po->m[3][0], r.offset_po->m[3][1], r.offset_po->m[3][2]);
    g_played.push_back({e, r.name.value, r.kind, r.offset_po != nullptr, at});
    return 1;
  };
  scoped_install<entity_interface_services> effects_installed(entity_interfaces, fx);
  hero_world_services view = hero_world();
  // A view that keeps screen coordinates, seen from 100 units along x.
  view.render_unproject = [](float x, float y, float depth, vector3d* out) { *out = vector3d(x, y, depth); };
  view.render_view_matrix = [](matrix4x4* out) {
    out->set_identity();
    out->m[3][0] = -100.0f;
  };
  scoped_install<hero_world_services> view_installed(hero_world, view);
  install_interfaces_game();

  const uint32_t name = compute_string_hash("update_current_combo_level_effect_1");
  interfaces_game().play_screen_point_effect(name, 480.0f, 85.0f, 5.0f);
  EXPECT_TRUE(g_played.empty()) << "outside a world there is no world entity to play on";

  entity world_entity;
  entity_base* saved = ise_world_entity;
  ise_world_entity = &world_entity;
  interfaces_game().play_screen_point_effect(name, 480.0f, 85.0f, 5.0f);
  ise_world_entity = saved;
  remove_interfaces_game();

  ASSERT_EQ(g_played.size(), 1u);
  EXPECT_EQ(g_played[0].on, &world_entity);
  EXPECT_EQ(g_played[0].name, name);
  EXPECT_EQ(g_played[0].kind, 1u);
  ASSERT_TRUE(g_played[0].has_po);
  EXPECT_NEAR(g_played[0].at.x, 580.0f, 1e-3f);
  EXPECT_NEAR(g_played[0].at.y, 85.0f, 1e-3f);
  EXPECT_NEAR(g_played[0].at.z, 5.0f, 1e-3f);
}

// A combo's result goes up on the HUD's announcement box for its seconds,
// once the game has made its interface.
class RewardHudMessages : public game_test::app_environment_fixture {};

TEST_F(RewardHudMessages, AComboResultShowsOnTheAnnouncementBox) {
  make_app();
  EXPECT_FALSE(interfaces_game().hud_message_display_exists()) << "no interface yet";
  interfaces_game().hud_show_message("nobody to show it", 5.0f);
  fe_manager_start();
  fe_manager_create_front_end();
  UIFrontEnd* root = fe_ui_root();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(interfaces_game().hud_message_display_exists());
  ASSERT_NE(root->announcements->box, nullptr);
  const size_t before = root->announcements->box->Messages().size();
  interfaces_game().hud_show_message("14 hits: Tornado", 5.0f);
  const std::vector<IGO3DMessageBox::message>& shown = root->announcements->box->Messages();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_STREQ(shown.back().text.c_str(), "14 hits: Tornado");
  EXPECT_EQ(shown.back().colour, 0xFFFFFFFFu);
  interfaces_game().hud_show_message(nullptr, 5.0f);
  EXPECT_EQ(root->announcements->box->Messages().size(), before + 1) << "no text, no message";
}

}  // namespace
