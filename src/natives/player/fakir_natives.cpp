/*
 * Pops a target and a member, or an array of members, off the script stack and passes the member
 * handles to the fakir's add_entity or remove_entity. Every body takes the same path: pop two
 * slots, turn the first into a fakir through fakir_of, then act on the second. Nothing is pushed,
 * and each body returns true even when it did nothing. The table at the end ties each class to its
 * slot and script name.
 */
#include "natives/player/fakir_natives.h"

#include "core/debug/debug.h"
#include "entity/kinds/fakir.h"
#include "entity/model/entity_base.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Arguments are addressed by byte offset from the popped block: the target at 0, the member or
// array at n.
constexpr uint32_t n = script_slot_bytes;

// The member call's fakir (its first argument); null, with a report, for an
// entity of any other kind.
fakir* fakir_of(const uint8_t* at, const char* what) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr) return nullptr;
  // The kind must be tested before the static_cast below, which checks nothing itself.
  if (!e->is_fakir()) {
    debug_printf("%s: the target is not a fakir\n", what);
    return nullptr;
  }
  return static_cast<fakir*>(e);
}

class slf__entity__add_fakir_entity__entity__t final : public script_library_function {
 public:
  explicit slf__entity__add_fakir_entity__entity__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    // The member's handle is passed on as it came, without being resolved here, so a dead handle
    // reaches add_entity.
    if (fakir* f = fakir_of(at, "add_fakir_entity")) f->add_entity(script_native_word(at, n));
    return true;
  }
};

class slf__entity__remove_fakir_entity__entity__t final : public script_library_function {
 public:
  explicit slf__entity__remove_fakir_entity__entity__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    if (fakir* f = fakir_of(at, "remove_fakir_entity")) f->remove_entity(script_native_word(at, n));
    return true;
  }
};

// The array forms: each element's handle in order, as the entity forms take
// it; a null array changes nothing.
template <bool add>
class fakir_array_native final : public script_library_function {
 public:
  explicit fakir_array_native(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    // The target is looked up before the array is tested, so a target of the wrong kind is
    // reported even when the array is null.
    fakir* f = fakir_of(at, add ? "add_fakir_array" : "remove_fakir_array");
    const auto* array = script_native_array(stack, at, n);
    if (f == nullptr || array == nullptr) return true;
    for (uint32_t i = 0; i < array->count; ++i) {
      // An element's bytes are read as one 32-bit handle, the same word the entity forms take from
      // their second slot.
      const uint32_t handle = script_slot_read<uint32_t>(script_array_read(stack->owner, array, i).bytes);
      if (add)
        f->add_entity(handle);
      else
        f->remove_entity(handle);
    }
    return true;
  }
};

// The true and false forms of the template differ only in that argument, so each must stay paired
// with its add or remove name.
const script_core_native all[] = {
    script_native_entry<fakir_array_native<true>>({6, 584, "slf__entity__add_fakir_array__dynamic_array__t"}),
    script_native_entry<fakir_array_native<false>>({6, 292, "slf__entity__remove_fakir_array__dynamic_array__t"}),
    script_native_entry<slf__entity__add_fakir_entity__entity__t>({6, 438, "slf__entity__add_fakir_entity__entity__t"}),
    script_native_entry<slf__entity__remove_fakir_entity__entity__t>(
        {6, 144, "slf__entity__remove_fakir_entity__entity__t"}),
};

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run and callers
// need not copy it.
std::span<const script_core_native> fakir_natives() { return all; }
