#include "natives/missions/stored_entity_natives.h"

#include "ai/traffic/spawn/traffic_spawn.h"
#include "core/strings/mstring.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "natives/entity/entity_lookup_natives.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_support.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/peds/stored_entities.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// (entity, type name): only for an entity that still exists; the manager
// then queues it when it holds the entity.
void convert_to_type(script_stack* stack, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (g_stored_entity_manager == nullptr || entity_from_handle(handle) == nullptr) return;
  g_stored_entity_manager->request_conversion(script_native_str(stack, at, n), handle);
}

// (entity, delay in seconds): always queued; the entity is looked up when
// the delay has run out.
void destroy_stored(script_stack*, const uint8_t* at) {
  if (g_stored_entity_manager == nullptr) return;
  g_stored_entity_manager->request_destroy(script_native_word(at, 0), script_native_num(at, n));
}

uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// (template) and (template, id name): made as the entity natives make
// entities, owned by the calling instance (kind 4), and filed with the
// stored entity manager under the running executable and the instance.
template <bool preregistered, bool named>
void create_stored(script_stack* s, const uint8_t* at) {
  const char* type_name = script_native_str(s, at, 0);
  const uint32_t id = named ? entity_name_id_from_text(script_native_str(s, at, n)) : next_script_entity_id();
  entity_base* made = nullptr;
  if (type_name != nullptr && id != 0) {
    const script_native_owner_context context(s);
    made = spawn_entity_of_type(id, type_name, preregistered);
  }
  script_instance* owner = script_native_caller(s);
  if (made != nullptr && owner != nullptr) {
    owner->add_owned(script_owned_kind_referenced_entities, made->handle);
    if (g_stored_entity_manager != nullptr && owner->object != nullptr)
      g_stored_entity_manager->register_stored_entity(made->handle, word_of(owner->object->executable),
                                                      word_of(owner));
  }
  script_stack_push_word(s, made != nullptr ? made->handle : 0u);
}

// (template): a preregistered entity under the next "DRIVER_" id, handed to
// the traffic system's drivers; it is neither the script's nor stored.
void create_driver(script_stack* s, const uint8_t* at) {
  static entity_id_family* family = entity_id_family_find_or_add(mString("DRIVER_"));
  const char* type_name = script_native_str(s, at, 0);
  uint32_t id = 0;
  entity_base* made = nullptr;
  if (type_name != nullptr && family != nullptr && entity_id_family_next_id(&id, family, "") != nullptr) {
    const script_native_owner_context context(s);
    made = spawn_entity_of_type(id, type_name, true);
  }
  if (made != nullptr) traffic_driver_list_add(made->handle);
  script_stack_push_word(s, made != nullptr ? made->handle : 0u);
}

constexpr script_core_native all[] = {
    entry<n, create_driver>({0, 239, "slf__create_driver__str__t"}),
    entry<n, create_stored<false, false>>({0, 238, "slf__create_stored_entity__str__t"}),
    entry<n, create_stored<true, false>>({0, 695, "slf__create_stored_preregistered_entity__str__t"}),
    entry<2 * n, create_stored<false, true>>({0, 470, "slf__create_stored_entity__str__str__t"}),
    entry<2 * n, create_stored<true, true>>({0, 914, "slf__create_stored_preregistered_entity__str__str__t"}),
    entry<2 * n, convert_to_type>({0, 696, "slf__convert_stored_entity_to_type__entity__str__t"}),
    entry<2 * n, destroy_stored>({0, 471, "slf__destroy_stored_entity__entity__num__t"}),
};

}  // namespace

std::span<const script_core_native> stored_entity_natives() { return all; }
