// The commands that move and turn an AI actor: a goto toward the position of
// its navigation target (slot 1) through the core's navigation request, with
// an optional facing location or a forced jump on the wall layer; and a turn
// toward a location through the animation system's facing parameter. The
// locomotion layers and the animation system do the moving and turning;
// neither command keeps state between executions.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

// The numbered vector parameter of animation layer 0 that both commands
// write: the direction the actor should face.
inline constexpr uint32_t slim_facing_vector_param = 143;

class slim_navigate_to_target_command : public slim_command {
 public:
  enum eMovementType : uint32_t {
    MOVEMENT_STANDARD = 0,
    MOVEMENT_JUMP = 1,  // a jump forced on entering the state
    MOVEMENT_ZIP = 2,   // moves as MOVEMENT_STANDARD
  };
  // Arguments in text order: speed, movement type, path flag, facing
  // location, face away, radius. The command runs on enter and update.
  slim_navigate_to_target_command(const mString& name, const float_option_var& speed,
                                  const float_option_var& movement, const flag_option_var& path,
                                  const location_option_var& facing, const flag_option_var& away,
                                  const float_option_var& radius);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var goto_speed;  // negative: the layer's default
  float_option_var movement_type;
  location_option_var facing_location;  // target 25: no facing
  flag_option_var face_away;
  flag_option_var path_flag;
  float_option_var goto_radius;  // negative: the layer's default
};

class slim_turn_to_target_command : public slim_command {
 public:
  slim_turn_to_target_command(const mString& name, uint32_t phase_mask, const location_option_var& where);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  location_option_var turn_location;
};

}  // namespace slim
