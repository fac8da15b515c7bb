#include "app/combat_state_link.h"

#include "ai/combat/attack_hit.h"
#include "ai/combat/move_start.h"
#include "ai/core/combat_state.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_combat_services.h"
#include "hero/states/hero_ground_services.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/collision_filters.h"
#include "physics/collision/line_info.h"
#include "world/missions/quest_manager.h"

namespace {

bool probe_floor_below(entity_base*, const vector3d& from, float depth, vector3d* hit) {
  // Static geometry only: no entity, the fighter's own body included, can be
  // the floor the ground test looks for.
  line_info line(from, vector3d(from.x, from.y - depth, from.z));
  if (!line.check_collision(local_collision::entfilter_reject_all(), local_collision::static_filter_accept_all()))
    return false;
  *hit = line.hit_position;
  return true;
}

// The hero's interface, when the entity is the hero.
quellan_dvx_player_interface* hero_of(entity_base* e) {
  return e != nullptr ? quellan_dvx_cast(player_interface_of(e)) : nullptr;
}

}  // namespace

void install_combat_state_services() {
  combat_state_services s{};
  s.strength_test_active = [] { return strength_test_in_progress.load() != 0; };
  s.set_strength_test_active = &set_strength_test_in_progress;
  s.probe_floor_below = &probe_floor_below;
  s.note_combat_move = [](entity_base*) {
    if (g_quest_manager != nullptr) g_quest_manager->note_combat_move();
  };
  s.hero_wants_swing = [](entity_base* e) {
    quellan_dvx_player_interface* pi = hero_of(e);
    return pi != nullptr && hero_ground().wants_swing(*pi);
  };
  s.hero_wants_jump = [](entity_base* e, float dt) {
    quellan_dvx_player_interface* pi = hero_of(e);
    return pi != nullptr && hero_ground().wants_jump(*pi, dt);
  };
  combat_state_world.install(s);

  combat_camera_services camera{};
  camera.trigger_threat_ping = [](entity_base* e, int32_t kind) {
    if (e != nullptr) trigger_threat_ping(e->handle, kind);
  };
  combat_camera.install(camera);

  // TODO(hero): the move-class bytes, first target and recovery time of a
  // move start once the hero's player interface keeps them.
  combat_player_services player = answering_nothing<combat_player_services>();
  player.set_combat_target = [](entity_base* e, entity_handle target) {
    if (quellan_dvx_player_interface* pi = hero_of(e)) pi->combat_target = target;
  };
  combat_player.install(player);

  // The hits of the attack-enabled states feed the hero's meters through his
  // meter manager (queued off the main thread), and the damage path's dodge
  // and block questions are the AI's.
  attack_hit_services hits{};
  hits.add_to_hero_meter = [](uint32_t type, float amount) { hero_combat().add_to_meter(type, amount); };
  attack_hit_world.install(hits);
  install_ai_damage_defence();
}

void remove_combat_state_services() {
  remove_ai_damage_defence();
  attack_hit_world.reset();
  combat_player.reset();
  combat_camera.reset();
  combat_state_world.reset();
}
