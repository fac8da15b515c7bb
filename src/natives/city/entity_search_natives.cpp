#include "natives/city/entity_search_natives.h"

#include <algorithm>
#include <vector>

#include "entity/model/entity.h"
#include "entity/searches/entity_search.h"
#include "interfaces/damage/damage_queries.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/peds/spawn_tables/region_spawn_manager.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The widest search the game's script search makes: the subdivision walk
// grows with the square of the radius.
constexpr float widest_search = 200.0f;

script_ref_item* array_at(const uint8_t* at) {
  return reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(script_native_word(at, 0)));
}

uint32_t kind_flags(float value) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// The search's shared result list appended to the array, in its order.
void append_results(script_stack* s, script_ref_item* array, uint32_t count) {
  entity** found = find_entities_results();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t handle = found[i] != nullptr ? found[i]->handle : 0;
    script_array_append(s->owner, array, &handle, sizeof handle);
  }
}

// (array, centre, radius, kind flags; 0 counts as 1).
void find_in_radius(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at);
  if (array != nullptr) script_array_resize(array, 0);
  uint32_t flags = kind_flags(script_native_num(at, n + v + n));
  if (flags == 0) flags = 1;
  const float radius = std::min(script_native_num(at, n + v), widest_search);
  const uint32_t count = find_entities_in_sphere(script_native_vector(at, n), radius, flags);
  if (count > 0 && array != nullptr) append_results(s, array, count);
  script_stack_push_num(s, static_cast<float>(count));
}

// The same over the legacy region walk, without the clamp; no array, no
// search.
void find_in_radius_legacy(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at);
  if (array == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  script_array_resize(array, 0);
  const uint32_t found = find_entities_in_radius_legacy(kind_flags(script_native_num(at, n + v + n)),
                                                        script_native_vector(at, n), script_native_num(at, n + v),
                                                        nullptr);
  const uint32_t count = static_cast<int32_t>(found) < 1 ? 0 : found;
  if (count >= 1) append_results(s, array, count);
  script_stack_push_num(s, static_cast<float>(count));
}

// (type number, array): the living entities whose damage interface has
// the type number, the array emptied first; the count is of all collected,
// an entity whose handle no longer resolves counted but not appended. The
// damage interfaces' list, which every spawned body with one stands in,
// gives them in its order.
template <bool sorted>
void entities_of_type(script_stack* s, const uint8_t* at) {
  script_ref_item* array = reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(script_native_word(at, n)));
  if (array == nullptr) {
    script_stack_push_num(s, 0.0f);
    return;
  }
  script_array_resize(array, 0);
  const float type = script_native_num(at, 0);
  const int32_t type_number = type > -2147483648.0f && type < 2147483648.0f ? static_cast<int32_t>(type) : 0;
  std::vector<uint32_t> found;
  if constexpr (sorted) {
    // Nearest the hero first; without a hero, from the origin.
    vector3d from(0.0f, 0.0f, 0.0f);
    if (region_spawn().hero != nullptr)
      if (entity* hero = region_spawn().hero()) hero->get_abs_position(from);
    damage_get_sorted_entities_of_type(found, type_number, from);
  } else {
    damage_get_entities_of_type(found, type_number);
  }
  for (uint32_t handle : found)
    if (entity_base_from_handle(handle) != nullptr) script_array_append(s->owner, array, &handle, sizeof handle);
  script_stack_push_num(s, static_cast<float>(found.size()));
}

const script_core_native all[] = {
    script_argument_entry<n + v + 2 * n, find_in_radius>("slf__dvx_find_entities_in_radius__dynamic_array__vector3d__num__num__t"),
    script_argument_entry<n + v + 2 * n, find_in_radius_legacy>(
        "slf__find_entities_in_radius_LEGACY__dynamic_array__vector3d__num__num__t"),
    script_argument_entry<2 * n, entities_of_type<false>>("slf__script_get_entities_of_type__num__dynamic_array__t"),
    script_argument_entry<2 * n, entities_of_type<true>>(
        "slf__script_get_sorted_entities_of_type__num__dynamic_array__t"),
};

}  // namespace

std::span<const script_core_native> entity_search_natives() { return all; }
