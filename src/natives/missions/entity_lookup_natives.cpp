#include "natives/missions/entity_lookup_natives.h"

#include "core/strings/string_hash.h"
#include "entity/containers/scene_entity_container.h"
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

uint32_t text_hash(const uint8_t* at, uint32_t offset) {
  const char* text = script_native_str(at, offset);
  return text != nullptr ? compute_string_hash(text) : 0;
}

// (template): a clone of the template under a fresh id in the world's
// entity list; (template, name): under the id of the name. 0 when the
// template is unknown or there is no world.
void create_entity(script_stack* s, const uint8_t* at) {
  const uint32_t template_hash = text_hash(at, 0);
  entity_base* e = template_hash != 0
                       ? world_create_entity_by_name(scene_entity_world().world_entities(), template_hash, 0)
                       : nullptr;
  script_stack_push_word(s, e != nullptr ? e->handle : 0);
}

void create_named_entity(script_stack* s, const uint8_t* at) {
  const uint32_t template_hash = text_hash(at, 0);
  const uint32_t id = text_hash(at, n);
  entity_base* e = template_hash != 0 && id != 0
                       ? world_create_entity_with_id(scene_entity_world().world_entities(), template_hash, &id, 0)
                       : nullptr;
  script_stack_push_word(s, e != nullptr ? e->handle : 0);
}

// A stale handle destroys nothing.
void destroy_entity(script_stack*, const uint8_t* at) {
  if (entity_base* e = entity_base_from_handle(script_native_word(at, 0))) scene_entity_world().destroy_entity(e);
}

const script_core_native all[] = {
    script_argument_entry<n, find_by_name>("slf__find_entity__str__t"),
    script_argument_entry<n, create_entity>("slf__create_entity__str__t"),
    script_argument_entry<2 * n, create_named_entity>("slf__create_entity__str__str__t"),
    script_argument_entry<n, destroy_entity>("slf__destroy_entity__entity__t"),
};

}  // namespace

std::span<const script_core_native> entity_lookup_natives() { return all; }
