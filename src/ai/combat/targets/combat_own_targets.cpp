#include "ai/combat/targets/combat_own_targets.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "core/locks/recursive_lock.h"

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
