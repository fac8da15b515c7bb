// The senses that read back the fighting state the combat commands and the
// AI modules keep: whether a weapon slot's weapon is enabled, what state the
// weapon in a hand is in, whether one actor is on another's hostile list,
// who holds the grapple lock on a victim (cached for the frame), and whether
// a target's global grapple cooldown runs. Each is a pure test; a missing
// node, target, core or weapon name makes it false (the cooldown test:
// true).
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

namespace slim {

class slim_weapon_available_sense : public slim_sense {
 public:
  slim_weapon_available_sense(const mString& name, const float_option_var& slot);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  float_option_var weapon_slot;
};

class slim_weapon_status_sense : public slim_sense {
 public:
  slim_weapon_status_sense(const mString& name, uint32_t state, const float_option_var& which_hand);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t weapon_state;  // eAIWeaponState
  float_option_var hand;
};

class slim_grapple_lock_sense : public slim_cached_sense {
 public:
  slim_grapple_lock_sense(const mString& name, uint32_t victim_type, uint32_t grappler_type,
                          const flag_option_var& held);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t victim;
  uint32_t grappler;
  flag_option_var held_by_grappler;
};

class slim_grapple_cooldown_sense : public slim_sense {
 public:
  slim_grapple_cooldown_sense(const mString& name, uint32_t target);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t cooldown_target;
};

// Answers the sense base's class name.
class slim_on_target_hostile_list_sense : public slim_sense {
 public:
  slim_on_target_hostile_list_sense(const mString& name, uint32_t owner_type, uint32_t member_type);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  uint32_t list_owner;
  uint32_t list_member;
};

}  // namespace slim
