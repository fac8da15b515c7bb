#pragma once
// The vehicle brain: a stack of driving states over the vehicle's record.
// The state on top drives; lower ones wait. A state ends itself by clearing
// its active flag and asks for others to be pushed on top of it through
// request_state; when the stack is empty the brain pushes the default state
// of the record's effective purpose.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

struct ai_vehicle_record;

// Taken around the brain's frame, every purpose, hold and sleep change and
// guard registration; always after the traffic_lock when both are held.
extern recursive_lock collision_lock;

// State kinds (kind 3 is not used).
inline constexpr uint32_t ai_vehicle_state_kind_idle = 0;
inline constexpr uint32_t ai_vehicle_state_kind_stop = 1;
inline constexpr uint32_t ai_vehicle_state_kind_follow_lane = 2;
inline constexpr uint32_t ai_vehicle_state_kind_dodge = 4;
inline constexpr uint32_t ai_vehicle_state_kind_chase = 5;
inline constexpr uint32_t ai_vehicle_state_kind_script = 6;
inline constexpr uint32_t ai_vehicle_state_kind_chase_slam = 7;
inline constexpr uint32_t ai_vehicle_state_kind_backup = 8;
inline constexpr uint32_t ai_vehicle_state_kind_slam = 9;
inline constexpr uint32_t ai_vehicle_state_kind_slim = 10;

// Drive modes.
inline constexpr uint32_t vehicle_drive_coast = 0;
inline constexpr uint32_t vehicle_drive_forward = 1;
inline constexpr uint32_t vehicle_drive_reverse = 2;
inline constexpr uint32_t vehicle_drive_brake = 3;
inline constexpr uint32_t vehicle_drive_power_brake = 4;

// The driving outputs of one state.
class vehicle_controls {
 public:
  // Clamped to [-1, 1].
  void set_steering(float value) { steering = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }
  // Clamped to [0, 1]; a non-zero pedal below 0.1 is released.
  void set_gas_pedal(float value);
  void set_brake_pedal(float value);
  // Sets all four at once.
  void set(uint32_t mode, float steer, float gas, float brake) {
    drive_mode = mode;
    steering = steer;
    gas_pedal = gas;
    brake_pedal = brake;
  }

  uint32_t drive_mode = vehicle_drive_coast;
  float steering = 0.0f;
  float gas_pedal = 0.0f;
  float brake_pedal = 0.0f;
};

class ai_vehicle_state {
 public:
  explicit ai_vehicle_state(ai_vehicle_record* r) : record(r) {}
  virtual ~ai_vehicle_state() = default;
  ai_vehicle_state(const ai_vehicle_state&) = delete;
  ai_vehicle_state& operator=(const ai_vehicle_state&) = delete;

  virtual uint32_t get_kind() const = 0;
  virtual void frame_advance(float dt) = 0;
  // After a purpose or hold change: a state that no longer fits ends.
  virtual void on_purpose_changed() {}

  bool is_active() const { return active != 0; }
  void end() { active = 0; }

  ai_vehicle_record* record;
  uint8_t active = 1;
  vehicle_controls controls;
  uint8_t horn = 0;
};

class ai_vehicle_brain {
 public:
  // Stores itself in the record and pushes the default state.
  explicit ai_vehicle_brain(ai_vehicle_record* r);
  ~ai_vehicle_brain();
  ai_vehicle_brain(const ai_vehicle_brain&) = delete;
  ai_vehicle_brain& operator=(const ai_vehicle_brain&) = delete;

  // A new state of the kind bound to the record; null for kind 3, for the
  // kinds not built yet and for any kind above 10.
  ai_vehicle_state* create_state(uint32_t kind, ai_vehicle_state* parent);
  // Creates the state and puts it on top; null (nothing pushed) when the
  // factory makes none.
  ai_vehicle_state* push_state(uint32_t kind);
  // Pushed at the next update.
  void request_state(uint32_t kind);
  // Pending pushes, then every ended state destroyed, then the default state
  // of the effective purpose when the stack is empty. Most frames nothing
  // is pending and the one state on the stack drives on: that answer comes
  // without a call.
  void update() {
    if (pending.empty() && stack.size() == 1 && stack.front()->is_active()) return;
    update_stack();
  }

  ai_vehicle_state* top() const { return stack.empty() ? nullptr : stack.back(); }

 private:
  void update_stack();

 public:

  ai_vehicle_record* record;
  std::vector<ai_vehicle_state*> stack;  // bottom first; owned
  std::vector<uint32_t> pending;         // oldest first
};

// The default state kind of an effective purpose; -1 for a purpose above 6.
int32_t ai_vehicle_default_state_kind(uint32_t effective_purpose);

// The drive mode of the script and slim states, from their two switches and
// the pedals.
uint32_t ai_vehicle_switch_drive_mode(bool power_brake, bool reverse, float gas, float brake);
