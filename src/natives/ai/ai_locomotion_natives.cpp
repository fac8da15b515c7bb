/*
 * Changes and queries an actor's locomotion and base machines for scripts. The locomotion machine
 * change takes two runs: the first suspends the actor, starts the change and yields, and the
 * resumed one lifts the suspension and answers 1. The pairs of thread and entity held in between
 * sit in one list under its own lock, where release_thread_locomotion_suspensions can lift those
 * of a given thread. The functions that change something let the script locks go while they work
 * and push their answer once the locks are back.
 */
#include "natives/ai/ai_locomotion_natives.h"

#include <algorithm>
#include <vector>

#include "ai/data/state_graph.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_machine.h"
#include "core/strings/string_hash.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/services/ai_script_services.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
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

// A stack without an owner counts as thread 0, so calls from such stacks share their pairs.
uint32_t thread_id_of(const script_stack* stack) {
  return stack != nullptr && stack->owner != nullptr ? stack->owner->id : 0;
}

// The handle may name nothing, or an object that is no entity; the cast is made only after
// is_entity() has agreed.
entity* suspendable(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

// Does not look for an equal pair: each one stands for one suspend(0) still to be undone, and
// forget() removes just one at a time.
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
  // Returns true when the call is finished and false to be run again on a later frame. When the
  // arguments cannot be popped it finishes without an answer.
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    // Everything the call needs is read now: once the locks are let go the
    // stack may move, and only its top pointer is used afterwards.
    const uint32_t handle = script_native_word(at, 0);
    const char* name = script_native_str(stack, at, n);
    const uint32_t thread = thread_id_of(stack);
    entity* e = suspendable(handle);
    if (script_native_resumed(stack)) {
      // forget() runs first, so the pair goes even if the entity has vanished. Without a pair the
      // suspension was already lifted elsewhere, and a second unsuspend would be one too many.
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
      // The braces matter: the locks are taken back at their end, before the stack is touched
      // again.
      const script_locks_released unlocked;
      started = ai_change_locomotion_machine(e, name);
    }
    if (!started) {
      e->unsuspend(0);
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    // Recorded only once the change has started, so a refused one, already unsuspended above,
    // leaves no pair behind.
    record(thread, handle);
    return false;
  }
};

// ---- the base machine and the locomotion category ----

constexpr uint32_t machine_resource_type = 85;

ai_core* core_at(const uint8_t* at, uint32_t offset) {
  return ai_core_of(entity_base_from_handle(script_native_word(at, offset)));
}
uint32_t hash_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  const char* text = script_native_str(stack, at, offset);
  return compute_string_hash(text != nullptr ? text : "");
}

// (actor, source, machine): pushed at once with the source's core in
// control (the actor's own when the source has none).
void push_base_machine(script_stack* s, const uint8_t* at) {
  ai_core* core = core_at(at, 0);
  ai_core* source = core_at(at, n);
  // The name is hashed while the locks are still held; after the release the arguments may have
  // moved.
  const machine_id id(hash_at(s, at, 2 * n), machine_resource_type);
  bool pushed = false;
  if (core != nullptr) {
    const script_locks_released unlocked;
    pushed = core->push_base_machine_checked(source != nullptr ? source : core, id, true);
  }
  script_native_push_bool(s, pushed);
}
void pop_base_machine(script_stack* s, const uint8_t* at) {
  ai_core* core = core_at(at, 0);
  const machine_id id(hash_at(s, at, n), machine_resource_type);
  bool popped = false;
  if (core != nullptr) {
    const script_locks_released unlocked;
    popped = core->pop_base_machine(id, true);
  }
  script_native_push_bool(s, popped);
}
void change_locomotion_category(script_stack* s, const uint8_t* at) {
  ai_core* core = core_at(at, 0);
  const uint32_t category = hash_at(s, at, n);
  bool done = false;
  if (core != nullptr) {
    const script_locks_released unlocked;
    if (loco_inode* layer = core->locomotion_layer) {
      // Only the wanted name is written. It is not looked up here, so an unknown category is
      // answered with true as well; false means there is no AI or no locomotion layer.
      layer->locomotion_state_name = string_hash(category);
      done = true;
    }
  }
  script_native_push_bool(s, done);
}
// -1.0 where there is no AI to ask.
void in_combat_state(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  float answer = -1.0f;
  if (core != nullptr) {
    enhanced_state* state = core->base_machine != nullptr ? core->base_machine->get_current_state() : nullptr;
    // An AI without a base machine or a current state answers 0, not -1.
    answer = state != nullptr && state->is_combat_state() ? 1.0f : 0.0f;
  }
  script_stack_push_num(s, answer);
}
// The base machine's current node by name; "invalid" without one.
void base_machine_state_name(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  // Stays 0 when there is no AI, while an AI without a current node gives the hash of "invalid".
  // The script gets a hash word in both cases, not a text.
  uint32_t name = 0;
  if (core != nullptr) {
    const state_graph_node* node = core->base_machine != nullptr ? core->base_machine->get_current_node() : nullptr;
    name = node != nullptr ? node->name : compute_string_hash("invalid");
  }
  script_stack_push_word(s, name);
}

// bytes is the size of all arguments and has to cover the offsets that run reads: three slots, the
// last at 2 * n, need 3 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

const script_core_native all[] = {
    script_native_entry<change_locomotion_machine>({6, 351, "slf__entity__change_locomotion_machine__str__t"}),
    entry<3 * n, push_base_machine>({6, 55, "slf__entity__push_ai_base_machine_immediately__entity__str__t"}),
    entry<2 * n, pop_base_machine>({6, 204, "slf__entity__pop_ai_base_machine_immediately__str__t"}),
    entry<2 * n, change_locomotion_category>({6, 497, "slf__entity__change_locomotion_category__str__t"}),
    entry<n, in_combat_state>({6, 242, "slf__entity__in_combat_state__t"}),
    entry<n, base_machine_state_name>({6, 498, "slf__entity__get_ai_base_machine_state_name__t"}),
};

}  // namespace

std::span<const script_core_native> ai_locomotion_natives() { return all; }

// The handles are collected under the lock and the actors unsuspended after it is let go, so no
// entity code runs while the list is held. An actor that the thread holds twice is unsuspended
// twice.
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
}

// Counts pairs, so an actor held by two threads gives 2.
uint32_t locomotion_suspensions_of(uint32_t entity_handle) {
  recursive_lock_guard hold(&suspensions_lock);
  return static_cast<uint32_t>(
      std::count_if(suspensions.begin(), suspensions.end(), [&](const suspension& s) { return s.entity == entity_handle; }));
}

// Lets go of a lock only if this thread owns it, as often as it was entered: held three deep, it
// is released three times and entered three times again later. A lock that is absent or not owned
// keeps the count 0.
script_locks_released::script_locks_released() {
  recursive_lock* both[2] = {g_script_manager != nullptr ? &g_script_manager->lock : nullptr, &global_recursive_locks[1]};
  const uint64_t me = recursive_lock_thread_id();
  for (int i = 0; i < 2; ++i) {
    locks_[i] = {both[i], 0};
    recursive_lock* lock = both[i];
    if (lock == nullptr || __atomic_load_n(&lock->owner, __ATOMIC_ACQUIRE) != me) continue;
    // The count is read before the first release, since each release changes it and after the last
    // one another thread may own the lock.
    locks_[i].count = lock->count;
    for (uint32_t c = 0; c < locks_[i].count; ++c) recursive_lock_release(lock);
  }
}

// Takes the locks back in the reverse order of their release, each to its old depth; a count of 0
// skips the lock, so a null one is never entered.
script_locks_released::~script_locks_released() {
  for (int i = 1; i >= 0; --i)
    for (uint32_t c = 0; c < locks_[i].count; ++c) recursive_lock_enter(locks_[i].lock);
}
