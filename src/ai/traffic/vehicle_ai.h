#pragma once
// A drivable vehicle's brain: its AI record, the stack of driving states
// whose top decides the four driving outputs (drive mode, steering, gas and
// brake) and the horn, and the patrol waypoints the behaviour machine's
// vehicle commands use. The vehicle makes it in its set-up, runs its frame
// from its own frame and reads the outputs afterwards. Every entry point
// that changes the brain or the record takes the collision_lock.

#include <cstdint>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "core/math/vector3d.h"

class entity_base;
class vehicle;
class ai_simple_target_patrol;

class vehicle_ai {
 public:
  explicit vehicle_ai(vehicle* v);
  ~vehicle_ai();
  vehicle_ai(const vehicle_ai&) = delete;
  vehicle_ai& operator=(const vehicle_ai&) = delete;

  // The vehicle's three physics objects (null, null, null when they go).
  void ref_set_xyz(void* physics_part, void* body, void* wheel_controller);
  // One brain frame; nothing while the traffic lanes are not ready.
  void frame_advance(float dt);

  void set_purpose_with_argument(uint32_t purpose, uint32_t argument);
  // False (the purpose left reset to idle) for the point (0, 0, 0) or when
  // no route reaches the position.
  bool set_purpose_with_position(uint32_t purpose, const vector3d& position, float radius);
  // Given at least one position and one radius per position.
  void set_purpose_with_waypoints(uint32_t purpose, const std::vector<vector3d>& positions,
                                  const std::vector<float>& radii);
  void set_hold(bool hold);
  void set_sleeps_on_stop(bool on);
  void set_vehicle_flags(uint32_t flags) { record->vehicle_flags = flags; }
  // The states that no longer fit end and the default state of the new
  // purpose is pushed, within the call.
  void on_purpose_changed();

  vector3d get_velocity() const;
  ai_vehicle_state* top_state() const { return brain->top(); }
  // The top state's outputs; 0 with an empty stack.
  uint32_t get_drive_mode() const;
  float get_steering() const;
  float get_gas_pedal() const;
  float get_brake_pedal() const;
  uint8_t get_horn() const;

  ai_vehicle_record* record;
  ai_vehicle_brain* brain;
  // The top state's mode of the previous frame (the brake and reverse lights).
  uint32_t last_drive_mode = vehicle_drive_coast;
  uint8_t can_be_stolen = 1;
  uint8_t sleeps_on_stop = 0;
  ai_simple_target_patrol* patrol;
};

// Sets the purpose under the collision_lock; setting wander while wandering
// keeps the route and the states.
void traffic_vehicle_set_purpose(vehicle_ai* ai, uint32_t purpose);

// The vehicle's brain, or null (not a vehicle, or none made). The vehicle
// keeps its brain in its driving-object slot. Other classes may answer
// is_vehicle, so the class itself is checked before the slot is read. Asked
// for every vehicle every frame: defined here so it inlines.
inline vehicle_ai* vehicle_ai_of(const entity_base* e) {
  if (e == nullptr) return nullptr;
  if (e->get_class_hash() != vehicle::mash_class_hash && !e->derives_from(vehicle::mash_class_hash)) return nullptr;
  return static_cast<vehicle_ai*>(static_cast<const vehicle*>(e)->driver_record);
}
// Makes the vehicle's brain once and gives the vehicle its pointer;
// vehicle_ai_detach deletes it.
vehicle_ai* vehicle_ai_attach(vehicle* v);
void vehicle_ai_detach(vehicle* v);

// The vehicle's frame runs its brain's (nothing without one); the vehicle
// link installs it for the traffic table.
void vehicle_ai_brain_frame(vehicle* v, float dt);
// The hook through which new or released physics objects reach the brain's
// record: sets s.hand_to_controls (the vehicle link installs it).
struct interfaces_game_services;
void vehicle_brain_answers(interfaces_game_services& s);
