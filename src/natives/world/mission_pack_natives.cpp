#include "natives/world/mission_pack_natives.h"

#include "core/math/scalar/saturating_trunc.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"
#include "world/peds/mission_memory_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The name of the executable whose thread calls, the owner the manager
// records for a script's push or pop; empty outside a script.
const char* running_executable_name(const script_stack* stack) {
  const script_instance* instance = script_native_caller(stack);
  if (instance == nullptr || instance->object == nullptr || instance->object->executable == nullptr) return "";
  return instance->object->executable->name.c_str();
}

// The two waits share one shape. The first call marks the pack pending, so
// is_pack_pushed answers for it from that frame on; the operation itself
// starts once nothing is in flight, and the wait ends when what it started
// is no longer in flight (at once when the manager asked for nothing, as
// for a refused load or a pop of a pack no partition holds).
template <bool push>
class pack_wait_native : public script_library_function {
 public:
  explicit pack_wait_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    uint8_t* started = nullptr;
    const uint8_t* at = script_native_wait_arguments(stack, n, n, &started);
    mission_memory_manager* m = g_mission_memory_manager;
    if (at == nullptr || m == nullptr) return true;
    const char* pack = script_native_str(stack, at, 0);
    if (!script_native_resumed(stack)) {
      // The mark is the waiting thread's until its operation starts: a
      // thread killed before then takes it along (mission_pack_thread_ending).
      if (push)
        m->mark_push_pending(pack, 1, stack->owner);
      else
        m->mark_pop_pending(pack, 1, stack->owner);
      script_slot_write(started, uint32_t{0});
      return false;
    }
    if (m->is_loading()) return false;
    if (script_slot_read<uint32_t>(started) != 0) return true;
    script_slot_write(started, uint32_t{1});
    if (push)
      m->push_pack(running_executable_name(stack), pack, 1);
    else
      m->pop_pack(running_executable_name(stack), pack, 1);
    return false;
  }
};

class slf__push_pack__str__t final : public pack_wait_native<true> {
  using pack_wait_native::pack_wait_native;
};
class slf__pop_pack__str__t final : public pack_wait_native<false> {
  using pack_wait_native::pack_wait_native;
};

class slf__is_pack_pushed__str__num__t final : public script_library_function {
 public:
  explicit slf__is_pack_pushed__str__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    const mission_memory_manager* m = g_mission_memory_manager;
    const auto count = saturating_trunc(script_native_num(at, n));
    script_native_push_bool(stack, m != nullptr && m->is_pack_pushed(script_native_str(stack, at, 0), count));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__is_pack_pushed__str__num__t>({0, 602, "slf__is_pack_pushed__str__num__t"}),
    script_native_entry<slf__push_pack__str__t>({0, 140, "slf__push_pack__str__t"}),
    script_native_entry<slf__pop_pack__str__t>({0, 375, "slf__pop_pack__str__t"}),
};

}  // namespace

std::span<const script_core_native> mission_pack_natives() { return all; }

void mission_pack_thread_ending(const vm_thread* thread) {
  if (mission_memory_manager* m = g_mission_memory_manager) m->forget_waiter(thread);
}
