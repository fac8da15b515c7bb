#include "hero/player/hero_anim_values_link.h"

#include "anim/als/computed/als_computed_sources.h"
#include "entity/actor/actor.h"
#include "interfaces/player/player_interface.h"

bool hero_anim_values(actor* owner, als_player_values* out) {
  player_interface* pi = owner != nullptr ? player_interface_of(owner) : nullptr;
  if (pi == nullptr) return false;
  als_player_values v{};
  v.jump_charge = pi->get_jump_charge_fraction();
  v.swing_time = pi->get_web_state_time();
  v.swing_to_anchor_angle = pi->get_swing_to_anchor_angle();
  v.swing_angle = pi->get_swing_angle();
  v.swing_side_angle = pi->get_swing_side_angle();
  v.swing_hand = pi->get_swing_hand();
  // TODO(hero): where the hero keeps the active jump charge, the swing's
  // entry and exit speeds and level rating, the trick and swing-trick
  // windows, the trick combo's most and the vehicle he is in is not known;
  // they answer what the base interface answers (0, 1.0 for the rating,
  // closed windows, none).
  v.active_jump_charge = 0.0f;
  v.swing_entry_speed = 0.0f;
  v.swing_exit_speed = 0.0f;
  v.swing_level_rating = 1.0f;
  v.trick_window = 0;
  v.rarurored_swing_window = 0;
  v.max_trick_combo = 0;
  v.vehicle_in_handle = 0;
  v.smoothed_velocity = *pi->get_average_velocity();
  v.velocity = pi->get_velocity();
  v.current_state_id = pi->get_state_id();
  v.target_entity_handle = pi->get_current_target();
  v.vehicle_target_handle = pi->get_car_combat_vehicle();
  *out = v;
  return true;
}

