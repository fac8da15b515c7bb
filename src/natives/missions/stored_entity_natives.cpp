#include "natives/missions/stored_entity_natives.h"

#include "entity/handles/entity_handle.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "world/peds/stored_entities.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

// (entity, type name): only for an entity that still exists; the manager
// then queues it when it holds the entity.
void convert_to_type(script_stack*, const uint8_t* at) {
  const uint32_t handle = script_native_word(at, 0);
  if (g_stored_entity_manager == nullptr || entity_from_handle(handle) == nullptr) return;
  g_stored_entity_manager->request_conversion(script_native_str(at, n), handle);
}

// (entity, delay in seconds): always queued; the entity is looked up when
// the delay has run out.
void destroy_stored(script_stack*, const uint8_t* at) {
  if (g_stored_entity_manager == nullptr) return;
  g_stored_entity_manager->request_destroy(script_native_word(at, 0), script_native_num(at, n));
}

constexpr script_core_native all[] = {
    entry<2 * n, convert_to_type>("slf__convert_stored_entity_to_type__entity__str__t"),
    entry<2 * n, destroy_stored>("slf__destroy_stored_entity__entity__num__t"),
};

}  // namespace

std::span<const script_core_native> stored_entity_natives() { return all; }
