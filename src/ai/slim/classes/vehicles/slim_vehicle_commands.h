// How a behaviour machine drives a vehicle: speed and steering inputs of the
// vehicle's current AI state, its waypoint route, its done event, and the
// senses that read speed and route. Each reads the controller's owner as the
// vehicle and its host as the traffic record, only under a vehicle
// controller; under any other a command does nothing and a sense is false.
//
// A command that writes driving inputs or the route first makes sure the
// machine is what drives: the current AI state is the behaviour machine's,
// the record is not held and its purpose is the machine's.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "core/strings/string_hash.h"

namespace slim {

// Gas below the target speed by more than the tolerance, brake above it by
// more, coast within it (brake when the target is 0). Braking only happens
// while the vehicle still moves.
class slim_veh_accelerate_to_max_speed_command : public slim_command {
 public:
  slim_veh_accelerate_to_max_speed_command(const mString& command_name, uint32_t phase_mask, float speed_tolerance);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float tolerance;
};

class slim_veh_stop_vehicle_command : public slim_command {
 public:
  slim_veh_stop_vehicle_command(const mString& command_name, uint32_t phase_mask);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

// Steers toward the current waypoint along the leg from the one before (from
// the vehicle itself on the first leg). The look-ahead is kept but steering
// toward a point does not use it.
class slim_veh_turn_to_next_waypoint_command : public slim_command {
 public:
  slim_veh_turn_to_next_waypoint_command(const mString& command_name, uint32_t phase_mask, float look);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float look_ahead;
};

class slim_veh_set_max_speed_command : public slim_command {
 public:
  slim_veh_set_max_speed_command(const mString& command_name, uint32_t phase_mask, float speed);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float max_speed;
};

// The current waypoint's value as the maximum speed, for a location
// waypoint only.
class slim_veh_set_max_speed_from_patrol_target_command : public slim_command {
 public:
  slim_veh_set_max_speed_from_patrol_target_command(const mString& command_name, uint32_t phase_mask);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

// One step along the route; -1 after the last waypoint.
class slim_veh_advance_waypoint_command : public slim_command {
 public:
  slim_veh_advance_waypoint_command(const mString& command_name, uint32_t phase_mask);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

class slim_veh_clear_waypoints_command : public slim_command {
 public:
  slim_veh_clear_waypoints_command(const mString& command_name, uint32_t phase_mask);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

// Raises "VEHICLE_PURPOSE_DONE" on the vehicle, whatever event the text
// names (the name is kept), and whether or not the machine drives.
class slim_veh_raise_done_event_command : public slim_command {
 public:
  slim_veh_raise_done_event_command(const mString& command_name, uint32_t phase_mask, const string_hash& named);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  string_hash event;
};

// A one-step route follower: steers along the leg from the current waypoint
// to the next, moving the route's index twice per run (once, then back and
// forth), and drives toward the maximum speed without the speed factor.
class slim_hack_experimental : public slim_command {
 public:
  slim_hack_experimental(const mString& command_name, uint32_t phase_mask);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

// Always false: nothing computes what they name.
class slim_veh_is_turn_ahead_sense : public slim_sense {
 public:
  explicit slim_veh_is_turn_ahead_sense(const mString& sense_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
};

class slim_veh_is_stop_ahead_sense : public slim_sense {
 public:
  explicit slim_veh_is_stop_ahead_sense(const mString& sense_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
};

class slim_veh_need_to_turn_sense : public slim_sense {
 public:
  explicit slim_veh_need_to_turn_sense(const mString& sense_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
};

// Speed below 0.0001; true for a vehicle controller without its record.
class slim_veh_is_stopped_sense : public slim_sense {
 public:
  explicit slim_veh_is_stopped_sense(const mString& sense_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
};

// Within the radius of the current waypoint in the horizontal plane, the
// waypoint's place in the route permitting. The radius is compared with the
// squared distance as given.
class slim_veh_is_at_waypoint_sense : public slim_sense {
 public:
  enum eWaypointType : uint32_t {
    WAYPOINT_TYPE_FIRST = 0,
    WAYPOINT_TYPE_ANY_BUT_FIRST = 1,
    WAYPOINT_TYPE_LAST = 2,
    WAYPOINT_TYPE_ANY_BUT_LAST = 3,
    WAYPOINT_TYPE_ANY = 4,
  };

  slim_veh_is_at_waypoint_sense(const mString& sense_name, float radius, int32_t type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t waypoint_type;
  float radius_sq;
};

class slim_veh_has_waypoint_sense : public slim_sense {
 public:
  explicit slim_veh_has_waypoint_sense(const mString& sense_name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
};

}  // namespace slim
