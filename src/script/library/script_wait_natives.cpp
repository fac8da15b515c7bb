// The plain delay, which waits in script frame time, and the count of a
// function's threads across the calling thread's executable.
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/vm/script_instance.h"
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
    if (!script_stack_reserve(stack, n)) return true;
    uint8_t* elapsed_slot = stack->top;
    const uint8_t* at = script_native_pop_arguments(stack, n);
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
// signature hashes to the text's hash, the calling thread too. The object's
// lock record and then each instance's lock keep the lists still while they
// are walked (the machine's lock order).
class slf__get_all_instances_thread_count__str__t final : public script_library_function {
 public:
  explicit slf__get_all_instances_thread_count__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t hash = compute_string_hash(script_native_str(at, 0));
    float count = 0.0f;
    const vm_thread* caller = stack->owner;
    const script_object* own = caller != nullptr && caller->instance != nullptr ? caller->instance->object : nullptr;
    const script_executable* executable = own != nullptr ? own->executable : nullptr;
    for (uint32_t i = 0; executable != nullptr && i < executable->objects.size(); ++i) {
      script_object* object = executable->objects[i];
      object->lock();
      for (script_instance* instance = object->instances.first; instance != nullptr; instance = instance->next) {
        recursive_lock_guard guard(&instance->lock);
        for (const vm_thread* thread = instance->threads.first; thread != nullptr; thread = thread->next)
          if (thread->function != nullptr && thread->function->signature_hash == hash) count += 1.0f;
      }
      object->unlock();
    }
    script_stack_push_num(stack, count);
    return true;
  }
};

template <class native>
constexpr script_native_factory make = script_native_make<native>;

const script_core_native wait_natives[] = {
    {"slf__delay__num__t", make<slf__delay__num__t>},
    {"slf__get_all_instances_thread_count__str__t", make<slf__get_all_instances_thread_count__str__t>},
};

}  // namespace

std::span<const script_core_native> script_wait_natives() { return wait_natives; }
