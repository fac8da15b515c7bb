#include "natives/actors/peds/population_natives.h"

#include <cstring>
#include <string>
#include <vector>

#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/peds/script_services/population_services.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// The caller's kind of referenced entities.
constexpr uint32_t referenced_entities = 4;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(const char* name) {
  return script_argument_entry<bytes, run>(name);
}

script_instance* caller_of(const script_stack* s) { return s != nullptr && s->owner != nullptr ? s->owner->instance : nullptr; }

script_ref_item* array_at(const uint8_t* at, uint32_t offset) {
  return reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(script_native_word(at, offset)));
}

void append(script_stack* s, script_ref_item* array, const void* bytes, uint32_t size) {
  script_ref_element element{};
  std::memcpy(element.bytes, bytes, size);
  const uint32_t end = array->count;
  script_array_resize(array, end + 1);
  script_array_write(s->owner, array, end, element);
}

void append_num(script_stack* s, script_ref_item* array, float value) { append(s, array, &value, sizeof value); }

void append_text(script_stack* s, script_ref_item* array, const std::string& text) {
  // Each element holds its own string, which the array releases.
  char* copy = create_script_string(caller_of(s));
  if (copy == nullptr) return;
  script_string_append(copy, text.c_str());
  append(s, array, &copy, sizeof copy);
}

uint32_t identifier(float value) { return value > 0.0f ? static_cast<uint32_t>(value) : 0u; }

// ---- the caller's live item ----

void spawn_position(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_spawn_position(caller_of(s)));
}

void neighborhood_center(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_neighborhood_center(caller_of(s), false));
}

void meta_neighborhood_center(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_neighborhood_center(caller_of(s), true));
}

void current_flag_sets(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, 0);
  if (array == nullptr) return;
  std::vector<std::string> sets;
  population_current_flag_sets(caller_of(s), sets);
  for (const std::string& set : sets) append_text(s, array, set);
}

// (array, count, name): each entity the live item makes is referenced by
// the caller and its handle appended.
void get_entities(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, 0);
  script_instance* caller = caller_of(s);
  if (array == nullptr || caller == nullptr) return;
  std::vector<entity_base*> made;
  population_get_entities(caller, identifier(script_native_num(at, n)), script_native_str(at, 2 * n), made);
  for (entity_base* e : made) {
    if (e == nullptr) continue;
    caller->add_owned(referenced_entities, e->handle);
    append(s, array, &e->handle, sizeof e->handle);
  }
}

void update_point_of_interest(script_stack* s, const uint8_t* at) {
  population_update_point_of_interest(caller_of(s), script_native_str(at, 0), script_native_vector(at, n));
}

void spawn_point_point_data(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, 0);
  vector3d data[3];
  if (array == nullptr || !population_spawn_point_wall_data(caller_of(s), data)) return;
  for (const vector3d& d : data) append(s, array, &d, sizeof d);
}

void force_despawn(script_stack* s, const uint8_t*) { population_force_despawn(caller_of(s)); }
void always_on_for_despawn(script_stack* s, const uint8_t*) { population_flag_always_on_for_despawn(caller_of(s)); }

// ---- city life and mission categories ----

void is_valid_spawn(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, population_is_valid_spawn(identifier(script_native_num(at, 0))) ? 1.0f : 0.0f);
}

void categories_on_city_life(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, n);
  if (array == nullptr) return;
  std::vector<std::string> names;
  population_categories_of(identifier(script_native_num(at, 0)), names);
  for (const std::string& name : names) append_text(s, array, name);
}

void city_life_of_category(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, n);
  if (array == nullptr) return;
  std::vector<uint32_t> ids;
  population_city_life_of_category(script_native_str(at, 0), ids);
  for (uint32_t id : ids) append_num(s, array, static_cast<float>(id));
}

void create_category(script_stack* s, const uint8_t* at) {
  population_create_mission_category(caller_of(s), script_native_str(at, 0));
}

void register_important(script_stack* s, const uint8_t* at) {
  population_register_important_entity(caller_of(s), script_native_str(at, 0), script_native_word(at, n));
}

void important_entity(script_stack* s, const uint8_t* at) {
  script_stack_push_word(s, population_important_entity(identifier(script_native_num(at, 0)), script_native_str(at, n)));
}

// ---- cross-neighbourhood items ----

void cross_spawn_active(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, population_cross_spawn_active() ? 1.0f : 0.0f);
}

// ---- safe-zone walls ----

void set_wall_index(script_stack* s, const uint8_t* at) {
  population_set_safe_zone_wall_index(caller_of(s), identifier(script_native_num(at, 0)));
}

void get_wall_index(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, static_cast<float>(population_safe_zone_wall_index(caller_of(s))));
}

void save_wall_percentages(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, 0);
  if (array == nullptr) return;
  std::vector<float> fractions;
  for (uint32_t i = 0; i < array->count; ++i) {
    const script_ref_element e = script_array_read(s->owner, array, i);
    float f;
    std::memcpy(&f, e.bytes, sizeof f);
    fractions.push_back(f);
  }
  population_save_safe_zone_wall_percentages(caller_of(s), fractions);
}

void get_wall_percentages(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(at, 0);
  if (array == nullptr) return;
  std::vector<float> fractions;
  population_safe_zone_wall_percentages(caller_of(s), fractions);
  for (float f : fractions) append_num(s, array, f);
}

// ---- entity types registered with the spawn manager ----

void register_entity(script_stack*, const uint8_t* at) {
  population_register_entity(script_native_str(at, 0), script_native_str(at, n));
}

void unregister_entity(script_stack*, const uint8_t* at) { population_unregister_entity(script_native_str(at, 0)); }

constexpr script_core_native all[] = {
    entry<0, spawn_position>("slf__get_spawn_position__t"),
    entry<0, neighborhood_center>("slf__get_neighborhood_center__t"),
    entry<0, meta_neighborhood_center>("slf__get_meta_neighborhood_center__t"),
    entry<n, current_flag_sets>("slf__get_current_flagsets__dynamic_array__t"),
    entry<3 * n, get_entities>("slf__get_entities__dynamic_array__num__str__t"),
    entry<n + v, update_point_of_interest>("slf__update_point_of_interest__str__vector3d__t"),
    entry<n, spawn_point_point_data>("slf__get_spawn_point_point_data__dynamic_array__t"),
    entry<0, force_despawn>("slf__force_despawn_city_life__t"),
    entry<0, always_on_for_despawn>("slf__flag_always_on_for_despawn__t"),
    entry<n, is_valid_spawn>("slf__is_valid_spawn__num__t"),
    entry<2 * n, categories_on_city_life>("slf__get_all_categories_on_city_life__num__dynamic_array__t"),
    entry<2 * n, city_life_of_category>("slf__get_all_city_life_of_category__str__dynamic_array__t"),
    entry<n, create_category>("slf__create_category_for_mission__str__t"),
    entry<2 * n, register_important>("slf__register_important_city_life_entity__str__entity__t"),
    entry<2 * n, important_entity>("slf__get_important_city_life_entity__num__str__t"),
    entry<0, cross_spawn_active>("slf__is_cross_neighborhood_spawn_active__t"),
    entry<n, set_wall_index>("slf__set_safe_zone_wall_index__num__t"),
    entry<0, get_wall_index>("slf__get_safe_zone_wall_index__t"),
    entry<n, save_wall_percentages>("slf__save_safe_zone_wall_percentages__dynamic_array__t"),
    entry<n, get_wall_percentages>("slf__get_safe_zone_wall_percentages__dynamic_array__t"),
    entry<2 * n, register_entity>("slf__register_entity_with_spawn_manager__str__str__t"),
    entry<n, unregister_entity>("slf__unregister_entity_with_spawn_manager__str__t"),
};

}  // namespace

std::span<const script_core_native> population_natives() { return all; }
