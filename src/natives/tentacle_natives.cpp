/*
 * Lets scripts set the end target, default percentage or effect of one tentacle on an entity. Each
 * body pops three slots, turns the first into the entity's tentacle interface, and passes the
 * second as the index and the third as the value. Without arguments or an interface, the call ends
 * with nothing changed. The table at the end pairs each class with its script name.
 */
#include "natives/tentacle_natives.h"

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "interfaces/tentacle_interface.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The tentacle interface of the member call's entity (its first argument).
tentacle_interface* tentacles_of(const uint8_t* at) {
  return entity_tentacle_interface(entity_base_from_handle(script_native_word(at, 0)));
}

uint32_t tentacle_index(const uint8_t* at) { return script_native_word(at, n); }

class slf__entity__set_tentacle_end_target__uint__entity__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_end_target__uint__entity__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    // True means the call has finished; false would leave the script waiting on it, so failed pops
    // return true as well.
    if (at == nullptr) return true;
    // The index goes on unchecked, so the setter must ignore one past the last tentacle. The
    // target stays a raw handle and is not looked up here.
    if (tentacle_interface* t = tentacles_of(at)) t->set_end_target(tentacle_index(at), script_native_word(at, 2 * n));
    return true;
  }
};

class slf__entity__set_tentacle_default_pct__uint__num__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_default_pct__uint__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (tentacle_interface* t = tentacles_of(at)) t->set_default_pct(tentacle_index(at), script_native_num(at, 2 * n));
    return true;
  }
};

class slf__entity__set_tentacle_effect__uint__str__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_effect__uint__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    // The effect is passed as a hash, so the interface does not depend on the script's string
    // staying alive.
    if (tentacle_interface* t = tentacles_of(at))
      t->set_effect(tentacle_index(at), string_hash(script_native_str(at, 2 * n)));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__entity__set_tentacle_end_target__uint__entity__t>(
        "slf__entity__set_tentacle_end_target__uint__entity__t"),
    script_native_entry<slf__entity__set_tentacle_default_pct__uint__num__t>(
        "slf__entity__set_tentacle_default_pct__uint__num__t"),
    script_native_entry<slf__entity__set_tentacle_effect__uint__str__t>(
        "slf__entity__set_tentacle_effect__uint__str__t"),
};

}  // namespace

std::span<const script_core_native> tentacle_natives() { return all; }
