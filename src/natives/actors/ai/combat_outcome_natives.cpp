/*
 * Two script functions, one for dodging and one for blocking, made from one class template that
 * takes the check as its parameter. They pop their own arguments and push the number the check
 * returns.
 */
#include "natives/actors/ai/combat_outcome_natives.h"

#include "ai/combat/hits/hit_outcome.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// (entity self, entity target) -> num: 1.0 when the target dodged (blocked).
template <float (*check)(uint32_t, uint32_t)>
class check_native final : public script_library_function {
 public:
  explicit check_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    // Without arguments the call ends with nothing pushed.
    if (at == nullptr) return true;
    script_instance* caller = stack->owner != nullptr ? stack->owner->instance : nullptr;
    // The first entity is popped but not read: the check is keyed by the calling script instance,
    // which may be null, and gets only the target from the arguments.
    script_stack_push_num(stack, check(combat_script_context_key(caller), script_native_word(at, n)));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<check_native<combat_script_check_for_dodge>>(
        {0, 678, "slf__combat_check_for_dodge__entity__entity__t"}),
    script_native_entry<check_native<combat_script_check_for_block>>(
        {0, 898, "slf__combat_check_for_block__entity__entity__t"}),
};

}  // namespace

std::span<const script_core_native> combat_outcome_natives() { return all; }
