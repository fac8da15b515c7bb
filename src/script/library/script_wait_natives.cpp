// The plain delay, which waits in script frame time, the waits for a named
// event (raised for anybody or on one object) with the clears of an
// object's callbacks, and the counts of a function's threads across the
// calling thread's executable or across every loaded one.
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_recipient_callbacks.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

float script_frame_time() { return g_script_manager != nullptr ? g_script_manager->get_last_frame_time() : 0.0f; }

// Keeps the elapsed time in the slot above its argument. The first call
// only starts the count, so every delay lasts at least one frame.
class slf__delay__num__t final : public script_library_function {
 public:
  explicit slf__delay__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* elapsed_slot = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, n, n, &elapsed_slot);
    if (at == nullptr) return true;
    float seconds = script_native_num(at, 0);
    if (!script_native_resumed(stack)) {
      script_slot_write(elapsed_slot, 0.0f);
      return false;
    }
    float elapsed = script_slot_read<float>(elapsed_slot) + script_frame_time();
    script_slot_write(elapsed_slot, elapsed);
    return !(seconds > elapsed);
  }
};

// Every thread of every instance of the executable whose function's
// signature hashes to the text's hash, the calling thread too.
class slf__get_all_instances_thread_count__str__t final : public script_library_function {
 public:
  explicit slf__get_all_instances_thread_count__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t hash = compute_string_hash(script_native_str(stack, at, 0));
    const vm_thread* caller = stack->owner;
    const script_object* own = caller != nullptr && caller->instance != nullptr ? caller->instance->object : nullptr;
    const script_executable* executable = own != nullptr ? own->executable : nullptr;
    script_stack_push_num(stack, count_executable_threads_by_function(executable, hash));
    return true;
  }
};

// The same over every loaded executable, in the manager's key order.
class slf__get_all_execs_thread_count__str__t final : public script_library_function {
 public:
  explicit slf__get_all_execs_thread_count__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t hash = compute_string_hash(script_native_str(stack, at, 0));
    const float count = g_script_manager != nullptr ? g_script_manager->count_threads_by_function(hash) : 0.0f;
    script_stack_push_num(stack, count);
    return true;
  }
};

// ---- waits for a named event ----
//
// The waiter is a callback holder of the registry's: the counting callback
// adds 1 to its count at each raise. It lives on the heap for the length of
// the wait, its address in the state word above the arguments, so the
// callback's count stays where it was registered however the stack grows.
// Each waiter is also filed under its thread until its wait ends, so a
// thread killed mid-wait (by a kill, a fault or its instance's end) gives
// its waiter and counting callback back as it goes.

event_callback_ref* waiter_in(const uint8_t* state) {
  return reinterpret_cast<event_callback_ref*>(static_cast<uintptr_t>(script_slot_read<uint32_t>(state)));
}

void keep_waiter(uint8_t* state, event_callback_ref* waiter) {
  script_slot_write(state, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(waiter)));
}

// Registered for every recipient (the event's global callbacks); handle 0.
// On an object: its handle. An object that is gone gets no callback and no
// waiter: a null state word, and the wait never ends.
event_callback_ref* start_waiter(uint32_t handle, uint32_t event_id, bool global) {
  if (!global && entity_from_handle(handle) == nullptr) return nullptr;
  auto* waiter = new event_callback_ref;
  if (global) {
    const uint32_t count_at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&waiter->count));
    waiter->callback_id = add_global_event_callback(event_id, event_count_callback, count_at, false);
  } else {
    waiter->add(handle, event_id, event_count_callback, 0);
  }
  return waiter;
}

struct filed_waiter {
  event_callback_ref* waiter;
  uint32_t handle;
  uint32_t event_id;
};

// Script threads may run on job workers too, so the file has a lock; the
// count spares a thread that never waited the lock at its end.
std::mutex filed_lock;
std::unordered_multimap<const vm_thread*, filed_waiter> filed;
std::atomic<uint32_t> filed_count{0};

void file_waiter(const vm_thread* thread, event_callback_ref* waiter, uint32_t handle, uint32_t event_id) {
  if (waiter == nullptr || thread == nullptr) return;
  std::lock_guard<std::mutex> hold(filed_lock);
  filed.emplace(thread, filed_waiter{waiter, handle, event_id});
  filed_count.store(static_cast<uint32_t>(filed.size()), std::memory_order_relaxed);
}

void unfile_waiter(const vm_thread* thread, const event_callback_ref* waiter) {
  std::lock_guard<std::mutex> hold(filed_lock);
  auto [first, last] = filed.equal_range(thread);
  for (auto it = first; it != last; ++it) {
    if (it->second.waiter != waiter) continue;
    filed.erase(it);
    break;
  }
  filed_count.store(static_cast<uint32_t>(filed.size()), std::memory_order_relaxed);
}

void release_waiter(event_callback_ref* waiter, uint32_t handle, uint32_t event_id) {
  waiter->remove(handle, event_id);
  delete waiter;
}

void end_waiter(const vm_thread* thread, event_callback_ref* waiter, uint32_t handle, uint32_t event_id) {
  if (waiter == nullptr) return;
  unfile_waiter(thread, waiter);
  release_waiter(waiter, handle, event_id);
}

event_callback_ref* begin_waiter(const vm_thread* thread, uint32_t handle, uint32_t event_id, bool global) {
  event_callback_ref* waiter = start_waiter(handle, event_id, global);
  file_waiter(thread, waiter, handle, event_id);
  return waiter;
}

// wait(str) and wait(keld_base, str): until the event has been raised once
// since the wait began.
template <bool on_object>
class event_wait final : public script_library_function {
 public:
  explicit event_wait(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    constexpr uint32_t argument_bytes = on_object ? 2 * n : n;
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, n, argument_bytes, &state);
    if (at == nullptr) return true;
    const uint32_t handle = on_object ? script_native_word(at, 0) : 0;
    const uint32_t event_id = compute_string_hash(script_native_str(stack, at, on_object ? n : 0));
    if (!script_native_resumed(stack)) {
      keep_waiter(state, begin_waiter(stack->owner, handle, event_id, !on_object));
      return false;
    }
    event_callback_ref* waiter = waiter_in(state);
    if (waiter == nullptr || waiter->count == 0) return false;
    end_waiter(stack->owner, waiter, handle, event_id);
    return true;
  }
};

// wait_timeout(keld_base, str, num): 1.0 when the event came, 0.0 when the
// time in seconds passed first. State: the waiter, then the elapsed time.
class slf__wait_timeout__keld_base__str__num__t final : public script_library_function {
 public:
  explicit slf__wait_timeout__keld_base__str__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, 2 * n, 3 * n, &state);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    const uint32_t event_id = compute_string_hash(script_native_str(stack, at, n));
    const float timeout = script_native_num(at, 2 * n);
    if (!script_native_resumed(stack)) {
      keep_waiter(state, begin_waiter(stack->owner, handle, event_id, false));
      script_slot_write(state + n, 0.0f);
      return false;
    }
    event_callback_ref* waiter = waiter_in(state);
    const float elapsed = script_slot_read<float>(state + n) + script_frame_time();
    script_slot_write(state + n, elapsed);
    const bool came = waiter != nullptr && waiter->count > 0;
    if (!came && !(elapsed >= timeout)) return false;
    end_waiter(stack->owner, waiter, handle, event_id);
    script_native_push_bool(stack, came);
    return true;
  }
};

// wait_a_frame(keld_base, str): exactly one frame; whether the event was
// raised on the object in it.
class slf__wait_a_frame__keld_base__str__t final : public script_library_function {
 public:
  explicit slf__wait_a_frame__keld_base__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* state = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, n, 2 * n, &state);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    const uint32_t event_id = compute_string_hash(script_native_str(stack, at, n));
    if (!script_native_resumed(stack)) {
      keep_waiter(state, begin_waiter(stack->owner, handle, event_id, false));
      return false;
    }
    event_callback_ref* waiter = waiter_in(state);
    const bool came = waiter != nullptr && waiter->count > 0;
    end_waiter(stack->owner, waiter, handle, event_id);
    script_native_push_bool(stack, came);
    return true;
  }
};

// An object's event callbacks dropped: all of them, those of one event, the
// one of an id. A gone object has none left to drop.
void clear_callbacks(script_stack*, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (entity_from_handle(handle) != nullptr) remove_recipient_event_callbacks(handle, 0);
}

void clear_callback_of_event(script_stack* stack, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  const char* name = script_native_str(stack, at, n);
  if (name == nullptr || entity_from_handle(handle) == nullptr) return;
  remove_recipient_event_callbacks(handle, compute_string_hash(name));
}

void clear_callback_of_id(script_stack*, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (entity_from_handle(handle) != nullptr) remove_recipient_event_callback_by_id(handle, script_native_word(at, n));
}

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native wait_natives[] = {
    {{0, 436, "slf__delay__num__t"}, make<slf__delay__num__t>},
    {{0, 448, "slf__get_all_instances_thread_count__str__t"}, make<slf__get_all_instances_thread_count__str__t>},
    {{0, 674, "slf__get_all_execs_thread_count__str__t"}, make<slf__get_all_execs_thread_count__str__t>},
    {{0, 11, "slf__wait__str__t"}, make<event_wait<false>>},
    {{0, 251, "slf__wait__keld_base__str__t"}, make<event_wait<true>>},
    {{0, 482, "slf__wait_timeout__keld_base__str__num__t"}, make<slf__wait_timeout__keld_base__str__num__t>},
    {{0, 706, "slf__wait_a_frame__keld_base__str__t"}, make<slf__wait_a_frame__keld_base__str__t>},
    script_argument_entry<n, clear_callbacks>({12, 0, "slf__keld_base__clear_callbacks__t"}),
    script_argument_entry<2 * n, clear_callback_of_event>({12, 1, "slf__keld_base__clear_callback__str__t"}),
    script_argument_entry<2 * n, clear_callback_of_id>({12, 2, "slf__keld_base__clear_callback__uint__t"}),
};

}  // namespace

std::span<const script_core_native> script_wait_natives() { return wait_natives; }

void script_wait_natives_thread_ending(const vm_thread* thread) {
  if (filed_count.load(std::memory_order_relaxed) == 0) return;
  std::vector<filed_waiter> gone;
  {
    std::lock_guard<std::mutex> hold(filed_lock);
    auto [first, last] = filed.equal_range(thread);
    for (auto it = first; it != last; ++it) gone.push_back(it->second);
    filed.erase(first, last);
    filed_count.store(static_cast<uint32_t>(filed.size()), std::memory_order_relaxed);
  }
  // Outside the file's lock: removing a callback takes the registry's.
  for (const filed_waiter& w : gone) release_waiter(w.waiter, w.handle, w.event_id);
}

uint32_t script_wait_natives_waiters_held() { return filed_count.load(std::memory_order_relaxed); }
