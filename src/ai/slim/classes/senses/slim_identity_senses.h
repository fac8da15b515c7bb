// The senses that ask what one of the owner's targets is and in what state
// its entity is: present, the hero (or the hero in a suit), a pedestrian, a
// vehicle or a prop, dead, standing, on the ground or a wall, on screen, in
// a web-cast approach, how fast it moves, whether two targets differ,
// whether one actor attacks or damaged another, and whether the hero can
// take on more threat. None changes anything; a missing target, entity,
// core, node or interface makes the test false unless a test says true.
#pragma once

#include <cstdint>

#include "ai/slim/classes/slim_structural.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "core/base/service_table.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"
#include "core/math/vector3d.h"

class ai_core;
class damage_interface;
class entity_base;
class player_interface;

namespace slim {

// What these senses ask of the entity and its interfaces is part of
// ai_damage.

class slim_has_target_sense : public slim_sense {
 public:
  slim_has_target_sense(const mString& name, uint32_t target_type, int32_t kind);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  int32_t wanted_kind;  // 0 any; 1 entity, 2 location, 3 collection, 4 patrol
};

class slim_is_target_hero_sense : public slim_sense {
 public:
  enum eHeroCheckType : uint32_t { CHECK_IF_HERO = 0, CHECK_IF_RARURORED = 1, CHECK_IF_REDSUIT = 2 };
  slim_is_target_hero_sense(const mString& name, uint32_t target_type, uint32_t check_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  uint32_t check;
};

// The ped, vehicle and prop tests answer the sense base's class name.
class slim_is_target_ped_sense : public slim_sense {
 public:
  slim_is_target_ped_sense(const mString& name, uint32_t target_type);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_is_target_vehicle_sense : public slim_sense {
 public:
  slim_is_target_vehicle_sense(const mString& name, uint32_t target_type);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_is_target_prop_sense : public slim_sense {
 public:
  slim_is_target_prop_sense(const mString& name, uint32_t target_type);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_dead_sense : public slim_sense {
 public:
  slim_dead_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_onscreen_sense : public slim_sense {
 public:
  slim_onscreen_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_standing_sense : public slim_sense {
 public:
  slim_standing_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_attacking_target_sense : public slim_sense {
 public:
  slim_attacking_target_sense(const mString& name, uint32_t attacker_type, uint32_t attacked_type);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t attacker;
  uint32_t attacked;
};

class slim_damaged_target_sense : public slim_sense {
 public:
  explicit slim_damaged_target_sense(const mString& name);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;  // always the attack target, slot 2
};

class slim_diff_targets_sense : public slim_sense {
 public:
  slim_diff_targets_sense(const mString& name, uint32_t a, uint32_t b);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target_a;
  uint32_t target_b;
};

class slim_target_has_threat_capacity_sense : public slim_sense {
 public:
  slim_target_has_threat_capacity_sense(const mString& name, uint32_t target_type, uint32_t source_type,
                                        const float_option_var& threat_amount);
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  uint32_t source;
  float_option_var threat;
};

class slim_target_velocity_sense : public slim_sense {
 public:
  slim_target_velocity_sense(const mString& name, uint32_t target_type, const float_option_var& speed_limit,
                             const flag_option_var& or_equal_flag);
  const char* get_class_name() const override;
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
  float_option_var speed;
  flag_option_var or_equal;
};

class slim_on_ground_sense : public slim_cached_sense {
 public:
  slim_on_ground_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_target_in_webcast_approach_sense : public slim_cached_sense {
 public:
  slim_target_in_webcast_approach_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

class slim_on_wall_sense : public slim_cached_sense {
 public:
  slim_on_wall_sense(const mString& name, uint32_t target_type);
  const char* get_class_name() const override;
  bool compute(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;
  uint32_t target;
};

}  // namespace slim
