#include "ai/combat/targets/combat_own_targets.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/states/state_machine.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity_base.h"

using namespace combat_detail;

namespace {

// True when the calling thread holds the fighter's machine lock. Only the
// owner writes its own id into the owner word, so the two halves read apart
// can show our id only when we own it (as recursive_lock_enter reads them).
bool holds_machine(const combat_state& s) {
  const ai_core* core = s.get_ai_core();
  const recursive_lock* lock = core != nullptr ? core->machine_lock : nullptr;
  if (lock == nullptr) return false;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock->owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

}  // namespace

std::vector<entity_handle> own_targets(const combat_state& s) {
  return holds_machine(s) ? s.targets_unlocked() : s.copy_targets();
}

entity_handle own_first_target(const combat_state& s) {
  return holds_machine(s) ? s.first_target_unlocked() : s.first_target();
}

bool own_targets_empty(const combat_state& s) {
  if (!holds_machine(s)) return s.targets_empty();
  return array_count(s.target_list) == 0;
}

bool ai_state_first_target(ai_core* ai, uint32_t* handle) {
  state_machine* machine = ai != nullptr ? ai->base_machine : nullptr;
  enhanced_state* state = machine != nullptr ? machine->get_current_state() : nullptr;
  if (state == nullptr || !state->is_combat_state()) return false;
  const entity_handle first = own_first_target(*static_cast<combat_state*>(state));
  if (first == 0 || entity_base_from_handle(first) == nullptr) return false;
  if (handle != nullptr) *handle = first;
  return true;
}

