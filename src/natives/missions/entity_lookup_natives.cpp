#include "natives/missions/entity_lookup_natives.h"

#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
// Any kind of entity answers to its name.
constexpr uint32_t ignore_flavor = 28;

// (name): the entity of the name's id, or 0.
void find_by_name(script_stack* s, const uint8_t* at) {
  const char* name = script_native_str(at, 0);
  entity_base* e = nullptr;
  if (name != nullptr) {
    const uint32_t id = compute_string_hash(name);
    e = find_entity(&id, ignore_flavor);
  }
  script_stack_push_word(s, e != nullptr ? e->handle : 0);
}

const script_core_native all[] = {
    script_argument_entry<n, find_by_name>("slf__find_entity__str__t"),
};

}  // namespace

std::span<const script_core_native> entity_lookup_natives() { return all; }
