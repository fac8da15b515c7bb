#include "natives/player/player_natives.h"

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The member call's entity's player interface, or null: a dead handle or an
// entity without interface 11.
generic_interface* player_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_entity() ? entity_get_interface(e, interface_type_player) : nullptr;
}

string_hash name_of(const uint8_t* at) { return string_hash(script_native_str(at, n)); }

// (entity, name) -> the value, or 0 when nothing answers the name.
class slf__player_entity__get_player_num__str__t final : public script_library_function {
 public:
  explicit slf__player_entity__get_player_num__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    float out = 0.0f;
    if (generic_interface* pi = player_of(at)) pi->get_num(name_of(at), out, 0);
    script_stack_push_num(stack, out);
    return true;
  }
};

// (entity, name, value): whether the name was taken is not the script's.
class slf__player_entity__set_player_num__str__num__t final : public script_library_function {
 public:
  explicit slf__player_entity__set_player_num__str__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (generic_interface* pi = player_of(at)) pi->set_num(name_of(at), script_native_num(at, 2 * n), 0);
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__player_entity__get_player_num__str__t>("slf__player_entity__get_player_num__str__t"),
    script_native_entry<slf__player_entity__set_player_num__str__num__t>(
        "slf__player_entity__set_player_num__str__num__t"),
};

}  // namespace

std::span<const script_core_native> player_natives() { return all; }
