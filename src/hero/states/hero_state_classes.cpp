#include "hero/states/hero_state_classes.h"

#include "ai/core/state_factory.h"
#include "hero/states/plr_blocking_state.h"
#include "hero/states/plr_combat_state.h"
#include "hero/states/plr_loco_crawl_state.h"
#include "hero/states/plr_loco_crawl_transition_state.h"
#include "hero/states/plr_loco_falling_state.h"
#include "hero/states/plr_loco_jump_fly_state.h"
#include "hero/states/plr_loco_jump_launch_state.h"
#include "hero/states/plr_loco_running_grind_state.h"
#include "hero/states/plr_loco_standing_state.h"
#include "hero/states/plr_loco_swing_launch_state.h"
#include "hero/states/plr_loco_swing_state.h"
#include "hero/states/plr_trick_state.h"

void bind_hero_state_classes() {
  bind_state_class<plr_loco_standing_state>();
  bind_state_class<plr_loco_running_grind_state>();
  bind_state_class<plr_loco_jump_launch_state>();
  bind_state_class<plr_loco_jump_fly_state>();
  bind_state_class<plr_loco_falling_state>();
  bind_state_class<plr_loco_swing_launch_state>();
  bind_state_class<plr_loco_swing_state>();
  bind_state_class<plr_loco_crawl_state>();
  bind_state_class<plr_loco_crawl_transition_state>();
  bind_state_class<plr_trick_state>();
  bind_state_class<plr_combat_state>();
  bind_state_class<plr_blocking_state>();
  bind_state_class<plr_wall_blocking_state>();
}
