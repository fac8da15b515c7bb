// Where a fighter moves while it deals with its attack target (slot 2): a
// point at the scripted distance from the attack target on the fighter's
// side, turned a little or moved sideways, settled onto the surface below;
// while tethered to the anchor in slot 5, a point within the tether radius
// of it; or a copy of the override target in slot 6. One destination slot
// is written; nothing is kept between executions.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_math_block.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

class slim_generic_controller;

class set_maneuver_target : public slim_command {
 public:
  // The turns of the direction about the up vector, by cardinal direction.
  static constexpr uint32_t turn_right = 2;  // by -pi/8
  static constexpr uint32_t turn_left = 3;   // by +pi/8

  set_maneuver_target(const mString& name, uint32_t phase_mask, uint32_t destination_type,
                      const mString& expression_text, const float_option_var& tether,
                      const float_option_var& probe, const float_option_var& lift, const flag_option_var& across,
                      const flag_option_var& use_target_up, uint32_t turn_direction);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t destination;
  slim_math_expression distance_expression;
  float_option_var tether_radius;  // 0: go to the anchor; negative: no tether
  float_option_var probe_height;   // negative: the short probe; else the surface probe's length and height kept
  float_option_var lift_scale;     // positive: the surface probe moves at most this times the distance
  flag_option_var sideways;
  flag_option_var target_up;
  uint32_t turn;
};

}  // namespace slim
