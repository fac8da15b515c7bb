#pragma once
// The combat brain's own pieces shared by its module and chain code: one
// start of a combat script callback, and how the brain reads the modules of
// its actor it depends on.
//
//   float answer = 0.0f;
//   cpu_combat_call(brain, cpu_combat_callback::allow_dodge)
//       .entity(attacker).number(n)...array(brain->script_data)
//       .run_for_number(&answer);
//
// Nothing starts when the callback is unbound or the instance is gone; every
// push and run is then a no-op and the preset result stands.

#include <cstdint>

#include "ai/framework/combat/cpu_combat_inode.h"

struct ai_core;
struct vm_thread;

class cpu_combat_call {
 public:
  cpu_combat_call(cpu_combat_inode* brain, uint32_t callback);
  cpu_combat_call(const cpu_combat_call&) = delete;
  cpu_combat_call& operator=(const cpu_combat_call&) = delete;

  explicit operator bool() const { return thread_ != nullptr; }
  cpu_combat_call& number(float value);
  cpu_combat_call& word(uint32_t value);
  // 0 for a handle that does not resolve.
  cpu_combat_call& entity(entity_handle handle);
  cpu_combat_call& array(const combat_array_holder* holder);
  bool run();
  // The callback's number, when it finishes within the run.
  bool run_for_number(float* result);

 private:
  vm_thread* thread_;
};

// Element i of a number array as a float (0 outside it); a write outside
// it is dropped, one inside clears the element's other bytes.
float cpu_script_element(const combat_array_holder* holder, uint32_t index);
void set_cpu_script_element(combat_array_holder* holder, uint32_t index, float value);

// The combat-target module's target and whether it is in combat.
entity_handle cpu_combat_ct_target(const combat_target_inode* ct);
bool cpu_combat_ct_in_combat(const combat_target_inode* ct);
// The actor's weapon module (null when none) and whether a weapon action runs.
info_node* cpu_combat_weapon_of(ai_core* core);
bool cpu_combat_weapon_busy(const info_node* weapon);
bool cpu_combat_rope_engaged(const ai_core* core);
// The attacker resolves and its animation module still plays the move.
bool cpu_combat_incoming_still_valid(const cpu_incoming_attack& record);
// The handle of an entity (0 for none).
entity_handle cpu_combat_handle_of(const entity_base* e);
