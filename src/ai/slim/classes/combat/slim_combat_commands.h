// The commands through which a machine steers an actor's fighting: the
// attack queue of its node, the combat brain's attack chain, its weapons by
// slot name, its place on the hero's hostile and engagement lists, alerting
// its team, the grapple lock on a victim, the global grapple cooldown and
// hit points. Each changes state that other modules keep (the basic node,
// the combat brain, the weapon module, the combat-target modules, the
// damage interface); none keeps state of its own or reports anything, and a
// missing target, core or module leaves everything as it was.
//
// The lookups at the end are shared with the combat senses, which read the
// same state back.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

class actor;
class combat_target_inode;
class cpu_combat_inode;
class entity_base;

namespace slim {

class slim_generic_controller;

// eModFloatOperation: 0 adds, every other value sets.
inline constexpr uint32_t slim_mod_float_add = 0;

class slim_add_attack_to_queue_command : public slim_command {
 public:
  slim_add_attack_to_queue_command(const mString& name, uint32_t phase_mask, const float_option_var& id,
                                   bool at_back, const flag_option_var& only_on_enter);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var attack_id;
  uint8_t append;  // else the front
  flag_option_var enter_only;
};

class slim_prepare_attack_combo_command : public slim_command {
 public:
  slim_prepare_attack_combo_command(const mString& name, uint32_t phase_mask, uint32_t chain,
                                    const flag_option_var& reset);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t chain_type;  // cpu_combat_inode::eAttackChainType
  flag_option_var reset_brain;
};

class slim_enable_weapon_command : public slim_command {
 public:
  slim_enable_weapon_command(const mString& name, uint32_t phase_mask, const float_option_var& slot,
                             const flag_option_var& on, const flag_option_var& extra);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var weapon_slot;
  flag_option_var enable;
  flag_option_var enable_extra;  // taken from the text, used by nothing
};

class slim_draw_weapon_command : public slim_command {
 public:
  slim_draw_weapon_command(const mString& name, uint32_t phase_mask, const float_option_var& slot,
                           const flag_option_var& put_away, const flag_option_var& interrupt_action,
                           const flag_option_var& extra);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var weapon_slot;
  flag_option_var holster;
  flag_option_var interrupt;
  flag_option_var draw_extra;  // taken from the text, used by nothing
};

class slim_add_to_target_hostiles_list_command : public slim_command {
 public:
  // Arguments in text order: threat, target, second.
  slim_add_to_target_hostiles_list_command(const mString& name, uint32_t phase_mask,
                                           const float_option_var& threat_amount, uint32_t target,
                                           uint32_t second);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t hostile_target;
  uint32_t hostile_second;  // must hold an entity, plays no further part
  float_option_var threat;
};

class slim_remove_from_target_hostiles_list_command : public slim_command {
 public:
  slim_remove_from_target_hostiles_list_command(const mString& name, uint32_t phase_mask, uint32_t target,
                                                uint32_t second);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  uint32_t hostile_target;
  uint32_t hostile_second;
};

class slim_add_to_engagement_list_command : public slim_command {
 public:
  slim_add_to_engagement_list_command(const mString& name, uint32_t phase_mask);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
};

class slim_alert_team_in_range_command : public slim_command {
 public:
  slim_alert_team_in_range_command(const mString& name, uint32_t phase_mask, const float_option_var& range,
                                   const flag_option_var& allies);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var alert_range;
  flag_option_var alert_allies;
};

class slim_set_grapple_lock_command : public slim_command {
 public:
  slim_set_grapple_lock_command(const mString& name, uint32_t phase_mask, const flag_option_var& take,
                                uint32_t victim_type, uint32_t grappler_type, bool drop);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  flag_option_var lock;
  uint32_t victim;
  uint32_t grappler;
  uint8_t drop_if_taken;
};

class slim_set_global_grapple_cooldown_command : public slim_command {
 public:
  slim_set_global_grapple_cooldown_command(const mString& name, uint32_t phase_mask, const float_option_var& seconds,
                                           uint32_t target);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var cooldown;
  uint32_t cooldown_target;
};

class slim_modify_hit_points_command : public slim_command {
 public:
  // Arguments in text order: amount, target, operation.
  slim_modify_hit_points_command(const mString& name, uint32_t phase_mask, const float_option_var& value,
                                 uint32_t target, uint32_t op);
  const char* get_class_name() const override;
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;

  float_option_var amount;
  uint32_t operation;  // eModFloatOperation
  uint32_t hp_target;
};

// ---- lookups shared with the combat senses --------------------------------

// The owner of an actor controller; null under any other controller, which
// the actor classes leave alone.
actor* actor_controller_owner(slim_generic_controller* controller);
// The entity of an entity target (kind 1) of the controller's owner node,
// or null.
entity_base* entity_target_of(slim_generic_controller* controller, uint32_t type);
// The entity when it is an actor, else null.
actor* as_actor(entity_base* e);
// The modules of an actor's AI core; null without the core or the module.
combat_target_inode* combat_target_of(const actor* a);
cpu_combat_inode* combat_brain_of(const actor* a);

}  // namespace slim
