// What the hero interface answers the jump flight about the swing it may
// have left.

#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"

float quellan_dvx_player_interface::get_swing_drag() const {
  return swing_params != nullptr ? swing_params->drag_coefficient() : hero_global_values().default_drag_coefficient;
}
