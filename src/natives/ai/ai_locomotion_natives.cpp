#include "natives/ai/ai_locomotion_natives.h"

#include <algorithm>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/services/ai_script_services.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// One actor a thread holds suspended while its locomotion machine changes.
struct suspension {
  uint32_t thread_id;
  uint32_t entity;
};
recursive_lock suspensions_lock{};
std::vector<suspension> suspensions;

// The hook that stood before ours, which ours passes the thread end on to.
void (*previous_thread_ending)(const vm_thread*) = nullptr;

uint32_t thread_id_of(const script_stack* stack) {
  return stack != nullptr && stack->owner != nullptr ? stack->owner->id : 0;
}

entity* suspendable(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

void record(uint32_t thread_id, uint32_t entity_handle) {
  recursive_lock_guard hold(&suspensions_lock);
  suspensions.push_back({thread_id, entity_handle});
}
// Forgets the thread's suspension of the entity; true when there was one.
bool forget(uint32_t thread_id, uint32_t entity_handle) {
  recursive_lock_guard hold(&suspensions_lock);
  auto it = std::find_if(suspensions.begin(), suspensions.end(), [&](const suspension& s) {
    return s.thread_id == thread_id && s.entity == entity_handle;
  });
  if (it == suspensions.end()) return false;
  suspensions.erase(it);
  return true;
}

// (entity, machine name): 1.0 once the change has run a frame with the
// actor suspended, 0.0 at once when it is refused or there is no AI.
class change_locomotion_machine final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    // Everything the call needs is read now: once the locks are let go the
    // stack may move, and only its top pointer is used afterwards.
    const uint32_t handle = script_native_word(at, 0);
    const char* name = script_native_str(at, n);
    const uint32_t thread = thread_id_of(stack);
    entity* e = suspendable(handle);
    if (script_native_resumed(stack)) {
      if (forget(thread, handle) && e != nullptr) e->unsuspend(0);
      script_stack_push_num(stack, 1.0f);
      return true;
    }
    if (e == nullptr || ai_core_of(e) == nullptr) {
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    e->suspend(0);
    bool started = false;
    {
      const script_locks_released unlocked;
      started = ai_change_locomotion_machine(e, name);
    }
    if (!started) {
      e->unsuspend(0);
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    record(thread, handle);
    return false;
  }
};

const script_core_native all[] = {
    script_native_entry<change_locomotion_machine>("slf__entity__change_locomotion_machine__str__t"),
};

}  // namespace

std::span<const script_core_native> ai_locomotion_natives() { return all; }

void release_thread_locomotion_suspensions(const vm_thread* thread) {
  if (thread != nullptr) {
    std::vector<uint32_t> held;
    {
      recursive_lock_guard hold(&suspensions_lock);
      for (auto it = suspensions.begin(); it != suspensions.end();) {
        if (it->thread_id == thread->id) {
          held.push_back(it->entity);
          it = suspensions.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (uint32_t handle : held)
      if (entity* e = suspendable(handle)) e->unsuspend(0);
  }
  if (previous_thread_ending != nullptr) previous_thread_ending(thread);
}

void install_locomotion_suspension_release_hook() {
  const vm_thread_end_services now = vm_thread_end();
  if (now.thread_ending == &release_thread_locomotion_suspensions) return;
  previous_thread_ending = now.thread_ending;
  vm_thread_end_services s = now;
  s.thread_ending = &release_thread_locomotion_suspensions;
  vm_thread_end.install(s);
}

uint32_t locomotion_suspensions_of(uint32_t entity_handle) {
  recursive_lock_guard hold(&suspensions_lock);
  return static_cast<uint32_t>(
      std::count_if(suspensions.begin(), suspensions.end(), [&](const suspension& s) { return s.entity == entity_handle; }));
}

script_locks_released::script_locks_released() {
  recursive_lock* both[2] = {g_script_manager != nullptr ? &g_script_manager->lock : nullptr, &global_recursive_locks[1]};
  const uint64_t me = recursive_lock_thread_id();
  for (int i = 0; i < 2; ++i) {
    locks_[i] = {both[i], 0};
    recursive_lock* lock = both[i];
    if (lock == nullptr || __atomic_load_n(&lock->owner, __ATOMIC_ACQUIRE) != me) continue;
    locks_[i].count = lock->count;
    for (uint32_t c = 0; c < locks_[i].count; ++c) recursive_lock_release(lock);
  }
}

script_locks_released::~script_locks_released() {
  for (int i = 1; i >= 0; --i)
    for (uint32_t c = 0; c < locks_[i].count; ++c) recursive_lock_enter(locks_[i].lock);
}
