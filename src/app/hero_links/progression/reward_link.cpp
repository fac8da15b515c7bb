#include "app/hero_links/progression/reward_link.h"

#include "app/game/game.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/rpg/reward_services.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/quests/quest_manager.h"

void ui_play_screen_effect(uint32_t effect_name_hash, float x, float y, float depth) {
  entity_base* world_entity = ise_world_entity;
  if (world_entity == nullptr) return;  // outside a world: nowhere to play it
  // Facing as the camera faces, so a flat effect turns towards the viewer;
  // the plain world axes when no camera renders.
  matrix4x4 po;
  po.set_identity();
  const camera* cam = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (cam != nullptr && cam->world_po != nullptr) po = *cam->world_po;
  const vector3d at = screen_to_world(x, y, depth);
  po.m[3][0] = at.x;
  po.m[3][1] = at.y;
  po.m[3][2] = at.z;
  po.m[3][3] = 1.0f;
  world_entity->add_ise_effect(string_hash(effect_name_hash), &po, string_hash(), string_hash(), false, false, false);
}

void install_reward_services() {
  reward_services s = rewards();
  s.award_achievement = [](int32_t id) {
    if (achievement_tracker* tracker = achievement_tracker::existing()) tracker->award(static_cast<uint32_t>(id));
  };
  s.quest_game_event = [](int32_t event) {
    if (g_quest_manager != nullptr) g_quest_manager->on_game_event(event);
  };
  s.quest_experience_pools = [](entity_base* victim, float pools[2]) {
    uint32_t a = 0, b = 0;
    if (g_quest_manager == nullptr || !g_quest_manager->experience_pools(victim, &a, &b)) return false;
    pools[0] = static_cast<float>(a);
    pools[1] = static_cast<float>(b);
    return true;
  };
  s.find_global_text_index = [](uint32_t name_hash) { return find_global_text_index(name_hash); };
  s.global_text_by_index = [](int32_t index) -> const char* {
    const localized_string_table* table = global_text_table();
    return table != nullptr ? table->get_string_by_index(index) : nullptr;
  };
  s.play_screen_point_effect = ui_play_screen_effect;
  rewards.install(s);
}

void remove_reward_services() { rewards.reset(); }
