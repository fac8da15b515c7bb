#pragma once
// A vehicle's AI object: its traffic record, its stack of AI states (the
// front one is current and holds the driving inputs the vehicle physics
// reads) and its waypoint route. Also the two steering computations the
// route followers use, and the AI state through which a behaviour machine
// drives the vehicle.
//
// TODO(traffic): the traffic layer completes these in place: the purposes
// and their states, the lanes, the record's per-frame speed update and the
// vehicle's frame that calls vehicle_ai::frame_advance. Until then a
// vehicle gets its AI object only through vehicle_ai_attach.

#include <cstdint>
#include <vector>

#include "ai/targets/ai_simple_target.h"
#include "core/math/vector3d.h"

class entity_base;
class vehicle;
namespace slim {
class slim_vehicle_controller;
}

// The purpose of a vehicle driven by its behaviour machine.
inline constexpr uint32_t traffic_purpose_slim = 6;

struct traffic_vehicle_record {
  vehicle* owner = nullptr;  // first field: the vehicle entity
  float max_speed = 10.0f;
  float speed_factor = 1.0f;
  // The length of the vehicle's velocity. TODO(traffic): measured by the
  // traffic update each frame.
  float speed = 0.0f;
  uint8_t purpose_done = 0;
  uint32_t purpose = 0;
  // Set by the occupant and door handling; while set no behaviour machine
  // drives the vehicle.
  uint8_t held = 0;
  // The current lane is driven from its end to its start.
  uint8_t reversed = 0;
};

// The driving inputs of one AI state.
class vehicle_controls {
 public:
  // Clamped to [-1, 1].
  void set_steering(float value);
  // Clamped to [0, 1]; below 0.1 a pedal is released.
  void set_gas_pedal(float value);
  void set_brake_pedal(float value);

  float steering = 0.0f;
  float gas_pedal = 0.0f;
  float brake_pedal = 0.0f;
};

// The state type of the state that runs the vehicle's behaviour machine.
inline constexpr uint32_t ai_vehicle_state_type_slim = 10;

class ai_vehicle_state {
 public:
  virtual ~ai_vehicle_state() = default;
  virtual uint32_t get_type() const = 0;
  virtual void frame_advance(float dt) = 0;

  vehicle_controls controls;
};

class vehicle_ai;

// Runs the machine "base_vehicle_brain" for the vehicle while the record is
// not held and its purpose is the behaviour machine's; the controller lives
// as long as the state.
class ai_vehicle_state_slim : public ai_vehicle_state {
 public:
  explicit ai_vehicle_state_slim(vehicle_ai* owner_ai);
  ~ai_vehicle_state_slim() override;
  ai_vehicle_state_slim(const ai_vehicle_state_slim&) = delete;
  ai_vehicle_state_slim& operator=(const ai_vehicle_state_slim&) = delete;

  uint32_t get_type() const override { return ai_vehicle_state_type_slim; }
  bool is_active() const;
  void frame_advance(float dt) override;
  slim::slim_vehicle_controller* get_controller() const { return controller; }

 private:
  vehicle_ai* ai;
  slim::slim_vehicle_controller* controller;
};

class vehicle_ai {
 public:
  explicit vehicle_ai(vehicle* v);
  ~vehicle_ai();
  vehicle_ai(const vehicle_ai&) = delete;
  vehicle_ai& operator=(const vehicle_ai&) = delete;

  // The front state; null with none.
  ai_vehicle_state* current_state() const { return states.empty() ? nullptr : states.front(); }
  // Takes the state over and makes it the current one.
  void push_state(ai_vehicle_state* state);
  // The current state's frame.
  void frame_advance(float dt);

  traffic_vehicle_record record;
  std::vector<ai_vehicle_state*> states;  // owned; front is current
  ai_simple_target_patrol route;
};

// The vehicle's AI object, or null (not a vehicle, or none made).
vehicle_ai* vehicle_ai_of(const entity_base* e);
// Makes the vehicle's AI object and gives the vehicle its pointer;
// vehicle_ai_detach deletes it. TODO(traffic): the vehicle's set-up does.
vehicle_ai* vehicle_ai_attach(vehicle* v);
void vehicle_ai_detach(vehicle* v);

// Steering toward `to` along from -> to: full lock (1.0) when the vehicle
// faces away from that direction, else the angle from its forward axis to
// the point, signed by side, softened tenfold below 0.09. The last argument
// is unused. Resets the fourth column of the vehicle's world matrix.
float vehicle_steer_to_point(traffic_vehicle_record& record, const vector3d& from, const vector3d& to, float unused);
// Steering along segment a -> b (b -> a on a reversed lane), aiming at the
// point `look_ahead` beyond the vehicle's front's nearest point of the
// segment grown by 4 lengths at both ends. Resets the same column.
float vehicle_steer_along_segment(traffic_vehicle_record& record, const vector3d& a, const vector3d& b,
                                  float look_ahead);
