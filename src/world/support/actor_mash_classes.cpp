/*
 * Calls the binders of the AI and hero class families one after another, each declared by the
 * header of the code it serves. It keeps no state, passes no arguments and looks at no result, so
 * a binder that fails has no way to report it through here.
 */
#include "world/support/actor_mash_classes.h"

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
#include "world/weapons/weapon_interface.h"

// The calls fall into three runs: mash classes from the AI core to the hero player, then the state
// classes from bind_ai_state_classes to bind_hero_state_classes, then jump info and state
// transitions. A new family needs its call in this list to be bound for everyone who uses it.
void bind_ai_and_hero_mash_classes() {
  bind_ai_core_mash_classes();
  bind_ai_module_mash_classes();
  bind_item_holder_mash_classes();
  bind_aiming_mash_classes();
  bind_region_point_mash_classes();
  bind_path_location_mash_classes();
  bind_path_nugget_mash_classes();
  bind_cover_marker_mash_classes();
  bind_trick_move_mash_classes();
  bind_game_axis_mash_classes();
  bind_challenge_mash_classes();
  bind_hero_player_mash_classes();
  bind_ai_state_classes();
  bind_carry_state_classes();
  bind_combat_brain_state_classes();
  bind_slim_run_state_classes();
  bind_layer_control_state_classes();
  bind_goto_state_classes();
  bind_hero_state_classes();
  bind_player_jump_info_mash_classes();
  bind_state_transition_mash_classes();
}
