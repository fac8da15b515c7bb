// Guidance of fired projectiles, and the target point that grenades and
// thrown weapons aim at.
//
// TODO(world): the per-frame steering of the guidance classes, the rocket's
// wobble picks and the weapons that own them.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

// Base of the guidance classes; one per guided projectile.
class guidance_system {
 public:
  explicit guidance_system(entity_base* projectile) : owner(projectile) {}
  virtual ~guidance_system() { owner = nullptr; }
  guidance_system(const guidance_system&) = delete;
  guidance_system& operator=(const guidance_system&) = delete;

  // Fires the projectile: its motion is cleared, it leaves the active set
  // and takes direction x speed as a change of velocity.
  virtual void launch(const vector3d& direction, float speed);

  entity_base* owner;  // the projectile
  float launch_speed = 0.0f;
  vector3d launch_direction{0.0f, 0.0f, 0.0f};
};

class rocket_guidance_sys : public guidance_system {
 public:
  static constexpr uint32_t flag_launch_from_owner = 0x4;

  explicit rocket_guidance_sys(entity_base* projectile) : guidance_system(projectile) {}

  // Draws the wobble, takes the launch position from the owner when asked,
  // makes the up vector perpendicular to the direction, turns the owner's
  // gravity off and runs the base launch.
  void launch(const vector3d& direction, float speed) override;

  uint32_t flags = 0;
  uint32_t word_1 = 1;
  vector3d launch_position{0.0f, 0.0f, 0.0f};
  uint32_t word_2 = 0;
  float speed = 0.0f;
  float elapsed = 0.0f;
  float wobble[2] = {0.0f, 0.0f};
  float factor_1 = 1.0f;
  float wobble_amount = 0.35f;  // a fraction of pi
  uint32_t word_3 = 0;
  float base_wobble_time = 2.0f;
  float wobble_base[2] = {0.0f, 0.0f};  // centre of the wobble draw
  float wobble_time_spread = 0.0f;
  float wobble_range[2] = {0.0f, 0.0f};  // half width of the wobble draw
  float factor_2 = -1.0f;
  float factor_3 = 0.3f;
  float factor_4 = 1.0f;
  float wobble_time = 0.0f;
  uint32_t word_4 = 0;
  vector3d up{0.0f, 0.0f, 0.0f};
  vector3d wobble_rotation{0.0f, 0.0f, 0.0f};
  uint32_t word_5 = 0;

  // ---- steering that grenades re-aim ----
  static constexpr uint32_t flag_home_on_target = 0x1;
  static constexpr uint32_t flag_steer_to_point = 0x2;
  vector3d aim_point{0.0f, 0.0f, 0.0f};
  uint32_t target = 0;      // entity handle; 0 none
  float steer_delay = 0.0f;  // no steering and no search while above 0
  float turn_mode = 1.0f;    // below 0 at once, from 1 up at a limited rate
  // Stores the handle; a handle that resolves also moves aim_point to the
  // target's aiming position. The flags stay.
  void set_target(uint32_t handle);
  // A new target within the radius, aligned at least min_alignment with the
  // rocket's facing, never `excluded`; with one, steer_delay becomes
  // new_steer_delay. The target, or null.
  entity_base* acquire_target(float radius, float min_alignment, float new_steer_delay, entity_base* excluded);
};

// What a grenade or a thrown weapon aims at.
// TODO(world): the weapons' own aim record, of which this is the part read here.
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
// deleted here; the app installs this at start-up.
void guidance_system_install_physical_services();
void guidance_system_remove_physical_services();
