/*
 * Connects the reward code's questions to the achievement tracker, quest manager, global texts,
 * announcement box, camera and the hero's player interface. Some entries are plain functions
 * handed on as they are; the others are wrappers that check that their source exists and turn its
 * answer into the form the table wants. A missing source gives false, null or no action, so
 * callers must be ready for those answers.
 */
#include "app/hero_links/progression/reward_link.h"

#include "app/city_links/orbiter_link.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/reward_services.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/hud_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_state.h"
#include "world/missions/quests/quest_manager.h"

void reward_answers(interfaces_game_services& s) {
  s.award_achievement = [](int32_t id) {
    // Uses the tracker only if there is one already, so an award made before that is dropped and
    // not kept for later.
    if (achievement_tracker* tracker = achievement_tracker::existing()) tracker->award(static_cast<uint32_t>(id));
  };
  s.reward_experience_pools = [](entity_base* victim, float pools[2]) {
    uint32_t a = 0, b = 0;
    // The counts go into locals first, so on false the caller's pools are left as they were. On
    // true both are written, as floats, which hold whole numbers exactly up to 16777216.
    if (g_quest_manager == nullptr || !g_quest_manager->experience_pools(victim, &a, &b)) return false;
    pools[0] = static_cast<float>(a);
    pools[1] = static_cast<float>(b);
    return true;
  };
  s.mission_blocks_experience = mission_experience_blocked;
  s.find_global_text_index = [](uint32_t name_hash) { return find_global_text_index(name_hash); };
  s.global_text_by_index = [](int32_t index) -> const char* {
    const localized_string_table* table = global_text_table();
    // Null here means that no table is loaded, so a caller must test the text before formatting
    // with it.
    return table != nullptr ? table->get_string_by_index(index) : nullptr;
  };
  // The HUD's message display is the announcement box; a combo's result
  // shows there in white for its seconds.
  s.hud_message_display_exists = [] {
    const UIFrontEnd* root = fe_ui_root();
    return root != nullptr && root->announcements != nullptr && root->announcements->box != nullptr;
  };
  s.hud_show_message = [](const char* text, float seconds) {
    UIFrontEnd* root = fe_ui_root();
    if (root == nullptr || root->announcements == nullptr || text == nullptr) return;
    root->announcements->AddMessage(mString(text), seconds, 0, 0, 0.0f, 0xFFFFFFFFu);
  };
  s.play_screen_point_effect = play_effect_at_screen_point;
  s.screen_point_to_world = [](float x, float y, float depth, vector3d* out) {
    // The conversion needs a camera. Without one the point is still set to the origin, so a caller
    // that ignores the false result does not read an unset vector.
    if (ui_game_links().game_camera() == nullptr) {
      *out = vector3d(0.0f, 0.0f, 0.0f);
      return false;
    }
    ui_screen_to_world(out, x, y, depth);
    return true;
  };
  // The hero's own player interface knows its combat pulse and its suit.
  s.hero_combat_pulse_on = [](entity_base* hero) {
    // A null hero and an entity without a player interface both end as a null pi, which answers
    // false.
    const player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
    return pi != nullptr && pi->is_combat_pulse_on();
  };
  s.hero_in_black_mode = [](entity_base* hero) {
    const player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
    return pi != nullptr && pi->is_in_black_mode();
  };
  s.spawn_reward_orb = orbiter_spawn_reward_orb;
}
