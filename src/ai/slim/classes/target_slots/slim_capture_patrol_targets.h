// The behaviour commands that fill, derive, step or clear target slots of
// an actor's AI node outside the team searches: the capture search (slot
// 13), the navigation destination derived from slot 19, the hand-over that
// tells a captive who holds it, a random wander point, the two patrol
// commands over the target collection, clearing a slot of any actor, and a
// spectacle point of interest for an entity target. Each acts at once, keeps
// nothing between executions and reports nothing; under a controller that is
// not an actor's each does nothing.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/math/vector3d.h"

namespace slim {

class slim_generic_controller;

// ---- the commands ------------------------------------------------------

// Names known to the runtime only by their hashes: the patrol point's
// defaults, the values written for the current point, the index after an
// advance.
inline constexpr uint32_t patrol_default_value_name = 0x76E4C7A2u;
inline constexpr uint32_t patrol_default_count_name = 0xDABC8989u;
inline constexpr uint32_t patrol_value_name = 0xB90DA27Au;
inline constexpr uint32_t patrol_count_name = 0x72376B6Bu;
inline constexpr uint32_t patrol_index_name = 0xDFC4B17Du;

class slim_set_capture_target_command : public slim_command {
 public:
  enum eCaptureTargetType : int32_t {
    CAPTURE_TARGET_TYPE_PED = 0,
    CAPTURE_TARGET_TYPE_ENEMY = 1,
    CAPTURE_TARGET_TYPE_ANY = 2,
  };
  // Arguments in text order: type, min, max, reference, range mode.
  slim_set_capture_target_command(const mString& name, uint32_t phase_mask, const float_option_var& type,
                                  const float_option_var& min, const float_option_var& max,
                                  const float_option_var& reference, const float_option_var& mode);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var capture_type;
  float_option_var range_mode;
  float_option_var min_range;
  float_option_var max_range;
  float_option_var reference_target;
};

class slim_set_capture_navigation_target_command : public slim_command {
 public:
  slim_set_capture_navigation_target_command(const mString& name, uint32_t phase_mask, const float_option_var& radius,
                                             const float_option_var& height);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var circle_radius;
  float_option_var height_offset;
};

class slim_set_targets_on_capture_command : public slim_command {
 public:
  slim_set_targets_on_capture_command(const mString& name, uint32_t phase_mask, bool flag);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint8_t flag_arg;  // taken from the text, read by nothing
};

class slim_set_wander_target_command : public slim_command {
 public:
  slim_set_wander_target_command(const mString& name, uint32_t phase_mask, const float_option_var& min,
                                 const float_option_var& extra, const flag_option_var& in_plane,
                                 uint32_t destination_type, uint32_t centre_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var min_distance;
  float_option_var extra_distance;
  flag_option_var keep_in_plane;
  uint32_t destination;
  uint32_t centre;
};

// Runs on enter and update whatever the text says.
class slim_set_patrol_target_params_command : public slim_command {
 public:
  slim_set_patrol_target_params_command(const mString& name, const float_option_var& mode);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var mode_arg;  // taken from the text, read by nothing
};

// Runs on enter only.
class slim_advance_patrol_target_command : public slim_command {
 public:
  slim_advance_patrol_target_command(const mString& name, const float_option_var& mode);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var advance_mode;
};

class slim_clear_target_command : public slim_command {
 public:
  // Arguments in text order: the slot, then whose node.
  slim_clear_target_command(const mString& name, uint32_t phase_mask, uint32_t slot_type, uint32_t whose_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t whose;
  uint32_t slot;
};

class slim_add_point_of_interest_command : public slim_command {
 public:
  slim_add_point_of_interest_command(const mString& name, uint32_t phase_mask, int32_t type,
                                     const float_option_var& radius, const location_option_var& location,
                                     uint32_t entity_type, const float_option_var& time,
                                     const float_option_var& shrink_time);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  int32_t spectacle_type;
  float_option_var poi_radius;
  location_option_var poi_location;
  uint32_t poi_entity;
  float_option_var poi_time;
  float_option_var poi_shrink_time;
};

}  // namespace slim
