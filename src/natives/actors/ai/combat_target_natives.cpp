/*
 * Turns script calls on an entity into calls on the combat target list. The table's entries share
 * one template, which pops the handle and the numbers behind it and passes both to a small adapter
 * that forwards them. Nothing is pushed back, and the handle goes on to the list code as it came.
 */
#include "natives/actors/ai/combat_target_natives.h"

#include "hero/cameras/targets/combat_target_list.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// A member call on an entity: the entity's handle, then `nums` numbers.
template <uint32_t nums, void (*apply)(entity_handle, const uint8_t*)>
class record_native final : public script_library_function {
 public:
  explicit record_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The handle takes a slot too: with nums = 2, three slots are popped.
    const uint8_t* at = script_native_pop_arguments(stack, (1 + nums) * n);
    if (at == nullptr) return true;
    // The pointer moves past the handle, so an adapter's offsets count from the first number.
    apply(script_native_word(at, 0), at + n);
    return true;
  }
};

void set_ranges(entity_handle h, const uint8_t* a) {
  combat_target_script_set_zlock_ranges(h, script_native_num(a, 0), script_native_num(a, n));
}
void reset_ranges(entity_handle h, const uint8_t*) { combat_target_script_reset_zlock_ranges(h); }
void ignore_los(entity_handle h, const uint8_t* a) { combat_target_script_zlock_ignore_los(h, script_native_num(a, 0)); }
void enable(entity_handle h, const uint8_t* a) { combat_target_script_enable_zlock(h, script_native_num(a, 0)); }
void boost(entity_handle h, const uint8_t* a) { combat_target_script_set_camera_priority_boost(h, script_native_num(a, 0)); }
// The kind is a script number; one outside the kinds (or not a number)
// names no warning, and still starts the cool-down.
void ping(entity_handle h, const uint8_t* a) {
  // The range is tested before the cast because a float too large for int32_t, such as 1e30, has
  // no defined conversion. NaN fails both comparisons and gives -1; 3.7 becomes 3.
  const float kind = script_native_num(a, 0);
  trigger_threat_ping(h, kind >= 0.0f && kind < 16.0f ? static_cast<int32_t>(kind) : -1);
}

// The template's count must match the numbers in the name, or the script's stack ends up uneven.
const script_core_native all[] = {
    script_native_entry<record_native<2, set_ranges>>({6, 290, "slf__entity__set_zlock_ranges__num__num__t"}),
    script_native_entry<record_native<0, reset_ranges>>({6, 437, "slf__entity__reset_zlock_ranges__t"}),
    script_native_entry<record_native<1, ignore_los>>({6, 583, "slf__entity__zlock_ignore_los__num__t"}),
    script_native_entry<record_native<1, enable>>({6, 142, "slf__entity__enable_zlock__num__t"}),
    script_native_entry<record_native<1, boost>>({6, 143, "slf__entity__set_camera_priority_boost__num__t"}),
    script_native_entry<record_native<1, ping>>({0, 414, "slf__trigger_threat_ping__entity__num__t"}),
};

}  // namespace

std::span<const script_core_native> combat_target_natives() { return all; }
