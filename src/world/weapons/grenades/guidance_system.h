// Guidance of fired projectiles, and the target point that grenades and
// thrown weapons aim at.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;
struct physical_interface;

// Base of the guidance classes; one per guided projectile, made and owned by
// the projectile's physical interface, whose controller frame runs update.
class guidance_system {
 public:
  explicit guidance_system(physical_interface* interface) : physical(interface) {}
  virtual ~guidance_system() { physical = nullptr; }
  guidance_system(const guidance_system&) = delete;
  guidance_system& operator=(const guidance_system&) = delete;

  virtual bool is_guidance() const { return true; }
  // One step of the steering; the base steers nothing.
  virtual void update(float dt) { (void)dt; }
  // Fires the projectile: its motion is cleared, it comes back from limbo
  // and takes direction x speed as a change of velocity.
  virtual void launch(const vector3d& direction, float speed);

  // The projectile: the interface's owner.
  entity_base* projectile() const;

  physical_interface* physical;
  float launch_speed = 0.0f;
  vector3d launch_direction{0.0f, 0.0f, 0.0f};
  uint32_t flags = 0;
  uint32_t word_1 = 1;  // what it holds is not known, nothing reads it
};

// A rocket's guidance: homing on a target, steering to a point, a wobbling
// straight path or a random tumble, with a delayed acceleration and the
// rocket kept facing along its flight.
class rocket_guidance_sys : public guidance_system {
 public:
  static constexpr uint32_t flag_home = 0x1;
  static constexpr uint32_t flag_steer_to_point = 0x2;
  static constexpr uint32_t flag_wobble_path = 0x4;

  // How near a lost target's replacement is looked for.
  static constexpr float reacquire_radius = 35.0f;

  explicit rocket_guidance_sys(physical_interface* interface) : guidance_system(interface) {}

  void update(float dt) override;
  // Draws the delays, starts the wobble path from the rocket's position
  // when it follows one, makes the wobble axis perpendicular to the direction,
  // switches the rocket's gravity off and runs the base launch.
  void launch(const vector3d& direction, float speed) override;

  // The best entity within radius ahead of the rocket that a clear line
  // reaches: nearer and better aligned ones score higher, and none less
  // aligned than min_alignment is taken. The current target stays when
  // nothing beats it. Found: it becomes the target and the steering waits
  // new_steer_delay; else the next search waits 0.4 to 0.9 s.
  entity_base* acquire_target(float radius, float min_alignment, float new_steer_delay, entity_base* excluded);

  // A new random spin at the turn rate, held for tumble_time give or take
  // tumble_time_range.
  void random_tumble();
  // The same draw under the name the wobble's callers use.
  void randomise_wobble() { random_tumble(); }

  vector3d aim_point{0.0f, 0.0f, 0.0f};
  uint32_t target = 0;  // entity handle
  float speed = 0.0f;
  float tumble_timer = 0.0f;
  float steer_delay = 0.0f;
  float accel_delay = 0.0f;
  float turn_mode = 1.0f;   // < 0 at once, >= 1 at the turn rate, between: outside the cone only
  float turn_rate = 0.35f;  // half turns a second
  float acceleration = 0.0f;
  float tumble_time = 2.0f;
  float steer_delay_base = 0.0f;
  float accel_delay_base = 0.0f;
  float tumble_time_range = 0.0f;
  float steer_delay_range = 0.0f;
  float accel_delay_range = 0.0f;
  float drive_time = -1.0f;  // negative: driven for ever
  float wobble_amplitude = 0.3f;
  float wobble_period = 1.0f;  // distance per wobble
  float wobble_distance = 0.0f;
  float wobble_spin = 0.0f;  // radians a second about the launch direction
  vector3d wobble_axis{0.0f, 0.0f, 0.0f};
  vector3d angular_velocity{0.0f, 0.0f, 0.0f};
  uint32_t owner = 0;  // entity handle of the weapon that fired it
  // The name grenades re-aim by.
  static constexpr uint32_t flag_home_on_target = flag_home;
  // Stores the handle; a handle that resolves also moves aim_point to the
  // target's aiming position. The flags stay.
  void set_target(uint32_t handle);
};

// What a grenade or a thrown weapon aims at.
// TODO(world): this is the part read here of an aim record the weapons keep,
// but which record that is and what else it holds is not known.
struct guidance_aim {
  uint32_t target_handle;
  vector3d target_position;
};

// Stores the handle, then the point to aim at: the named member of a
// conglomerate when the target's damage interface names one it has, else
// the target's world position. False when the handle no longer resolves
// (the stored position is left as it was), else whether the target is a
// conglomerate.
bool guidance_target_point(guidance_aim& aim, uint32_t target_handle);

// The physical interface's controllers (get_guidance) are rockets made and
// deleted here: sets the guidance_ members of s (installed by
// world/interfaces_world_link.h).
struct interfaces_world_services;
void guidance_system_answers(interfaces_world_services& s);
