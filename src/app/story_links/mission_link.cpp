#include "app/story_links/mission_link.h"

#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "app/game/game.h"
#include "app/game/game_flow.h"
#include "app/hero_links/progression/hero_meters_link.h"
#include "app/hero_links/progression/hero_upgrades_link.h"
#include "app/hero_links/frame/hero_senses_link.h"
#include "app/pending_services.h"
#include "app/world_frame/world.h"
#include "app/story_links/quest_link.h"
#include "app/world_frame/cut_scene_link.h"
#include "app/world_frame/toa_link.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/runtime/interface_save_data.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/streaming/regions/region.h"

namespace {

entity* hero() { return game_hero_entity(); }

// The hero's carry module puts down every actor and object it holds.
void hero_drop_held() {
  entity* h = hero();
  ai_core* core = h != nullptr ? ai_core_of(h) : nullptr;
  if (core == nullptr) return;
  if (auto* carry = static_cast<std_carry_inode*>(core->get_inode(ai_inode_carry))) carry->drop_all();
}

bool hero_hit_points(float* out) {
  entity* h = hero();
  float maximum = 0.0f;
  return h != nullptr && damage_interface_hit_points(entity_get_interface(h, interface_type_damage), out, &maximum);
}

// A hand still busy (a throw, a pick-up) holds the restart back.
bool hero_busy() {
  entity* h = hero();
  const player_interface* pi = h != nullptr ? player_interface_of(h) : nullptr;
  return pi != nullptr && pi->is_any_hand_busy();
}

void district_streaming_step() {
  if (region_table* table = world_region_table()) region_table_frame_update(table, 0.0f);
}

void release_forced_regions() {
  if (region_table* table = world_region_table()) region_table_unforce_all_regions(table);
}

// The hero camera held in its free static mode at the position, facing the
// target; a snap makes its next frame a cut. Other cameras are not placed.
bool place_camera(const vector3d& position, const vector3d& target, bool snap) {
  if (g_game == nullptr || g_world == nullptr) return false;
  camera* current = g_game->current_camera;
  if (current == nullptr || current != g_world->hero_camera || !current->is_quellan_camera()) return false;
  auto* chase = static_cast<quellan_camera*>(current);
  chase->switch_to_mode(camera_mode_id_freestatic);
  chase->set_freestatic_position(position.x, position.y, position.z);
  chase->place_facing(position, target);
  if (snap) chase->raise_dirty(1);
  return true;
}

void reset_world_effects() {
  if (ise_world_entity == nullptr) return;
  if (auto* effects = static_cast<ise_interface*>(entity_get_interface(ise_world_entity, interface_type_ise)))
    effects->kill_all_effects();
}

void clear_animated_camera_inhibit() {
  if (g_game != nullptr) g_game->animated_camera_suppressed = false;
}

// After the last mission the game goes on from play to its credits.
void open_final_screen() {
  if (g_game != nullptr && game_flow_current_state(g_game) == flow_state_in_game) game_flow_advance(g_game);
}

}  // namespace

void install_mission_game_services() {
  mission_game_services s{};
  s.in_play = [] { return g_game != nullptr && game_flow_current_state(g_game) == flow_state_in_game; };
  s.unpause = [] {
    if (g_game != nullptr) g_game->unpause();
  };
  s.storage_request_pending = [] { return g_game != nullptr && storage_request_is_pending(g_game->storage); };
  s.hero_drop_held = hero_drop_held;
  s.hero_hit_points = hero_hit_points;
  s.hero_busy = hero_busy;
  s.district_streaming_step = district_streaming_step;
  s.release_forced_regions = release_forced_regions;
  s.place_camera = place_camera;
  // The manager pops the AI disables itself; the suspends and the
  // invulnerability are the hero's own to undo.
  s.undo_hero_holds = [](int32_t freezes, int32_t, int32_t) {
    for (int32_t i = 0; i < freezes && g_game != nullptr; ++i) g_game->set_hero_frozen(false);
  };
  s.reset_world_effects = reset_world_effects;
  s.clear_animated_camera_inhibit = clear_animated_camera_inhibit;
  s.end_hero_reflexes = &end_world_hero_reflexes;
  s.open_final_screen = open_final_screen;
  summon_meter_answers(s);
  upgrade_store_answers(s);
  toa_game_answers(s);
  cut_scene_player_answers(s);
  quest_answers(s);
  mission_game.install(s);
}

void remove_mission_game_services() {
  mission_game.reset();
}
