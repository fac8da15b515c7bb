/*
 * Makes the hero's state classes available to the state system, one binding call per class, in a
 * single function that takes no arguments and returns nothing. The headers above matter as much as
 * the calls, since each binding is a template instantiated on a state type that one of them has to
 * supply. The wall sprint family is handed to a binding function of its own at the end.
 */
#include "hero/challenges/plr_agility_test_state.h"
#include "hero/challenges/slingshot_point_state.h"
#include "hero/challenges/strength_test_state.h"
#include "hero/states/hero_state_classes.h"

#include "ai/framework/states/state_factory.h"
#include "hero/states/brombo_ride_state.h"
#include "hero/states/combat/plr_car_combat_states.h"
#include "hero/states/combat/plr_carry_states.h"
#include "hero/states/combat/plr_blocking_state.h"
#include "hero/states/combat/plr_combat_state.h"
#include "hero/states/combat/plr_hit_switch_state.h"
#include "hero/states/crawl/plr_loco_crawl_state.h"
#include "hero/states/crawl/plr_loco_crawl_transition_state.h"
#include "hero/states/ground/plr_loco_evade_state.h"
#include "hero/states/air/plr_loco_falling_state.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"
#include "hero/states/air/plr_loco_jump_launch_state.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "hero/states/wall/plr_loco_running_grind_state.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "hero/states/swing/plr_loco_swing_launch_state.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "hero/states/wall/plr_loco_wallplant_state.h"
#include "hero/states/wall/plr_loco_wall_grind_state.h"
#include "hero/states/ground/plr_loco_sync_obstacle_avoid_state.h"
#include "hero/states/swing/plr_loco_yoyo_state.h"
#include "hero/states/wall/plr_loco_wall_sprint_transition_state.h"
#include "hero/states/combat/plr_prop_throw_state.h"
#include "hero/states/combat/plr_reaction_states.h"
#include "hero/states/plr_swim_state.h"
#include "hero/states/air/plr_trick_state.h"
#include "hero/states/wall/plr_loco_wall_sprint_base_state.h"

// A plain list with no condition and no result: every call is made on each run, and nothing here
// tells the caller how a binding went.
void bind_hero_state_classes() {
  // The template argument is all that a call is given, so a misspelt class stops the build, while
  // a class left out of this list still compiles and is simply not bound here.
  bind_state_class<plr_loco_standing_state>();
  bind_state_class<plr_loco_running_grind_state>();
  bind_state_class<plr_loco_jump_launch_state>();
  bind_state_class<plr_loco_jump_fly_state>();
  bind_state_class<plr_loco_falling_state>();
  bind_state_class<plr_loco_wall_grind_state>();
  bind_state_class<plr_loco_swing_launch_state>();
  bind_state_class<plr_loco_swing_state>();
  bind_state_class<plr_loco_crawl_state>();
  bind_state_class<plr_loco_crawl_transition_state>();
  bind_state_class<plr_loco_pole_swinging_state>();
  bind_state_class<plr_loco_wallplant_state>();
  bind_state_class<plr_loco_yoyo_state>();
  bind_state_class<plr_loco_obstacle_hop_state>();
  bind_state_class<plr_loco_sync_obstacle_avoid_state>();
  // This wall sprint class is bound by name here, apart from the group call that ends the list.
  bind_state_class<plr_loco_wall_sprint_transition_state>();
  bind_state_class<plr_trick_state>();
  bind_state_class<plr_combat_state>();
  bind_state_class<plr_hit_switch_state>();
  // No header above bears this class's name, so it arrives with another one. The same holds for
  // several classes below, such as plr_death_state, so an include that seems to match no entry may
  // still be needed.
  bind_state_class<plr_ranged_hit_switch_state>();
  bind_state_class<plr_prop_throw_state>();
  bind_state_class<plr_extended_prop_throw_state>();
  bind_state_class<plr_death_state>();
  bind_state_class<plr_wounded_state>();
  bind_state_class<plr_stun_state>();
  bind_state_class<plr_exploded_state>();
  bind_state_class<plr_pick_up_ai_state>();
  bind_state_class<plr_put_down_ai_state>();
  bind_state_class<plr_pick_up_obj_state>();
  bind_state_class<plr_put_down_obj_state>();
  bind_state_class<plr_swim_state>();
  bind_state_class<plr_agility_test_state>();
  bind_state_class<plr_strength_test_state>();
  bind_state_class<plr_slingshot_point_state>();
  bind_state_class<plr_car_combat_state>();
  bind_state_class<plr_car_combat_attack_state>();
  bind_state_class<plr_car_combat_wounded_state>();
  bind_state_class<brombo_ride_state>();
  bind_state_class<plr_blocking_state>();
  bind_state_class<plr_wall_blocking_state>();
  bind_state_class<plr_loco_evade_state>();
  bind_state_class<plr_loco_air_evade_state>();
  bind_state_class<plr_loco_wall_evade_state>();
  // The one entry that does not name a class: which states it binds is decided in that function,
  // so look there before adding a wall sprint state to this list.
  bind_wall_sprint_state_classes();
}
