// The start-up the entity targets share: handles, the event registry with
// the entity layer's handlers, the classes (the entity layer's, and the
// weapon, hero and AI classes that the world binds, so that an image holding
// them is brought to life rather than refused), and the tests' small world.
#pragma once

#include "ai/aiming/aim_util_inode.h"
#include "ai/civilian/carry/carry_states.h"
#include "ai/civilian/ai_item_holder_inode.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/locomotion/walking/goto_states.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "ai/paths/ai_cover_marker.h"
#include "ai/paths/path_nuggets.h"
#include "ai/states/generic_sync_states.h"
#include "ai/states/layer_control_states.h"
#include "ai/states/slim_run_states.h"
#include "entity/model/entity_test_support.h"
#include "fuzz_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player/hero_attack_classes.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/game_meter_base.h"
#include "hero/states/hero_state_classes.h"
#include "world/support/actor_mash_classes.h"
#include "world/weapons/weapon_interface.h"

// The world's binding of the weapon, hero and AI classes, in its order.
inline void bind_actor_mash_classes() {
  bind_ai_and_hero_mash_classes();
  bind_weapon_interface_mash_classes();
  bind_combo_move_mash_classes();
  bind_meter_mash_classes();
  bind_challenge_event_mash_classes();
  bind_melee_weapon_mash_classes();
  bind_gun_weapon_mash_classes();
  bind_plr_combat_attack_mash_class();
  bind_hero_attack_mash_classes();
}

inline void entity_fuzz_setup() {
  fuzz_quiet();
  entity_handle_table_init();
  event_registry_setup();
  register_entity_event_handlers();
  bind_entity_mash_classes();
  bind_actor_mash_classes();
  entity_test::test_interface::register_class();
  register_mash_classes();
  entity_world.install(entity_test::world_services());
}
