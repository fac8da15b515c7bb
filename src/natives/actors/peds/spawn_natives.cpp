/*
 * Implements script functions for named spawn zones, debris zones, ally summons, the saved and
 * optional data of spawn item scripts, and the search for free spots. Each function reads its
 * arguments at fixed byte offsets from `at`, hands them to a manager or free function, and pushes
 * a result if it has one. The table at the end binds every function to its argument size and
 * script name, so offsets and table must change together. Where a manager is missing, commands do
 * nothing and queries push a default, which keeps the script's stack balanced.
 */
#include "natives/actors/peds/spawn_natives.h"

#include <cstring>
#include <vector>

#include "core/math/scalar/saturating_trunc.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_thread.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "world/peds/good_spots.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/summon_manager.h"

namespace {

// The two argument sizes from which offsets are built. For (name, centre, radius) the name is at
// 0, the centre at n and the radius at n + v, and the whole block is n + v + n bytes.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  // Size and function are template arguments, so the whole table can be built as a constant.
  return script_argument_entry<bytes, run>(at);
}

using registry_of = named_zone_registry spawn_table_selection::*;

// Picks one of the selection's registries through a pointer to member, so the zone functions below
// are written once and serve both kinds. Null without a manager, which each caller has to check.
named_zone_registry* registry(registry_of which) {
  return g_spawn_table_manager != nullptr ? &(g_spawn_table_manager->selection.*which) : nullptr;
}

// The vectors of a script's array, in order.
std::vector<vector3d> array_points(script_stack* s, const uint8_t* at, uint32_t offset) {
  // A null array gives an empty list, the same as an array without elements.
  std::vector<vector3d> points;
  const auto* array = script_native_array(s, at, offset);
  if (array == nullptr) return points;
  points.reserve(array->count);
  for (uint32_t i = 0; i < array->count; ++i) {
    const script_ref_element element = script_array_read(s->owner, array, i);
    vector3d p;
    // Elements are raw bytes without a type, so the array must hold vectors: sizeof(vector3d)
    // bytes are copied from each.
    std::memcpy(&p, element.bytes, sizeof p);
    points.push_back(p);
  }
  return points;
}

// (name, centre, radius).
template <registry_of which>
void add_sphere(script_stack* stack, const uint8_t* at) {
  named_zone_registry* r = registry(which);
  if (r == nullptr) return;
  // The name serves twice, as the key in the registry and inside the zone itself.
  const char* name = script_native_str(stack, at, 0);
  r->add(name, make_sphere_zone(name, script_native_vector(at, n), script_native_num(at, n + v)));
}

// (name, array of vectors).
template <registry_of which>
void add_polygon(script_stack* s, const uint8_t* at) {
  named_zone_registry* r = registry(which);
  if (r == nullptr) return;
  const char* name = script_native_str(s, at, 0);
  const std::vector<vector3d> points = array_points(s, at, n);
  r->add(name, make_polygon_zone(name, points.data(), static_cast<uint32_t>(points.size())));
}

// The same name that added the zone takes it out again; without a manager there is nothing to
// remove.
template <registry_of which>
void remove_zone(script_stack* stack, const uint8_t* at) {
  if (named_zone_registry* r = registry(which)) r->remove(script_native_str(stack, at, 0));
}

// (name, point) -> 1 inside the named zone, else 0.
template <registry_of which>
void test_zone(script_stack* s, const uint8_t* at) {
  // The null check comes first in the && chain, so a missing registry reads as outside. One number
  // is pushed on either path.
  const named_zone_registry* r = registry(which);
  const bool inside = r != nullptr && r->test(script_native_str(s, at, 0), script_native_vector(at, n));
  script_stack_push_num(s, inside ? 1.0f : 0.0f);
}

// Debris zones go to add_debris_zone and not to a registry of the spawn table manager, so no
// manager check is needed here.
void add_debris_sphere(script_stack* stack, const uint8_t* at) {
  add_debris_zone(make_sphere_zone(script_native_str(stack, at, 0), script_native_vector(at, n), script_native_num(at, n + v)));
}

void add_debris_polygon(script_stack* s, const uint8_t* at) {
  const std::vector<vector3d> points = array_points(s, at, n);
  add_debris_zone(make_polygon_zone(script_native_str(s, at, 0), points.data(), static_cast<uint32_t>(points.size())));
}

// ---- ally summons: nothing happens (and the queries answer 0) without the
// summon manager ----

void end_summon(script_stack*, const uint8_t*) {
  if (g_summon_manager != nullptr) g_summon_manager->end_summon();
}

void call_in_summon(script_stack* stack, const uint8_t* at) {
  if (g_summon_manager != nullptr) g_summon_manager->call_in_summon(script_native_str(stack, at, 0));
}

void summon_deduct_meter(script_stack*, const uint8_t*) {
  if (g_summon_manager != nullptr) g_summon_manager->deduct_special_cost();
}

void toggle_summon_ability(script_stack*, const uint8_t* at) {
  // The number is truncated before the test, so 1.0 enables and 0.5, cut to 0, disables.
  if (g_summon_manager != nullptr) g_summon_manager->set_enabled(saturating_trunc(script_native_num(at, 0)) != 0);
}

void is_summon_summoned(script_stack* s, const uint8_t* at) {
  const bool yes = g_summon_manager != nullptr && g_summon_manager->is_summon_summoned(script_native_str(s, at, 0));
  script_stack_push_num(s, yes ? 1.0f : 0.0f);
}

void force_summon_availability(script_stack* stack, const uint8_t* at) {
  // The flag is the second argument, one slot after the name, and is truncated in the same way as
  // in toggle_summon_ability.
  if (g_summon_manager != nullptr)
    g_summon_manager->force_availability(script_native_str(stack, at, 0), saturating_trunc(script_native_num(at, n)) != 0);
}

void summon_ability_toggled(script_stack* s, const uint8_t*) {
  // && binds tighter than ?:, so a missing manager and a disabled ability both push 0.
  script_stack_push_num(s, g_summon_manager != nullptr && g_summon_manager->is_enabled() ? 1.0f : 0.0f);
}

void set_stored_summon_actor(script_stack*, const uint8_t* at) {
  // The entity argument is passed on as its handle word; it is not resolved to an actor here.
  if (g_summon_manager != nullptr) g_summon_manager->set_stored_actor(script_native_word(at, 0));
}

void can_summon(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, g_summon_manager != nullptr && g_summon_manager->can_summon() ? 1.0f : 0.0f);
}

// Sets the lock and has no argument to clear it, so a script cannot use this call to undo it.
void despawn_and_lock_quest_giver(script_stack*, const uint8_t*) {
  if (g_region_pack_manager != nullptr) g_region_pack_manager->set_quest_giver_lock(true);
}

// ---- persistence data of spawn item scripts ----
//
// The caller is the instance that owns the calling thread; nothing happens
// (and the reads answer their defaults) without the spawn table manager.

script_instance* caller_of(const script_stack* s) { return script_native_caller(s); }

// A non-null result promises two things: the manager exists and the thread has an owning instance.
// The functions below rely on the second when they read caller_of(s)->name_hash without a check of
// their own.
spawn_table_selection* persistence_store(const script_stack* s) {
  return g_spawn_table_manager != nullptr && caller_of(s) != nullptr ? &g_spawn_table_manager->selection : nullptr;
}

// Saving is keyed by the caller's name hash, whereas has_data and value_of pass the instance
// itself. Start, values and end must therefore come from scripts with the same name hash to reach
// the same record.
void start_save(script_stack* s, const uint8_t* at) {
  if (spawn_table_selection* p = persistence_store(s)) p->persistence_start_save(caller_of(s)->name_hash, script_native_num(at, 0));
}

void end_save(script_stack* s, const uint8_t*) {
  if (spawn_table_selection* p = persistence_store(s)) p->persistence_end_save(caller_of(s)->name_hash);
}

// Takes over `value`, which the save_ functions allocate before anyone has looked for a store.
// Without a store it is deleted here; otherwise the pointer goes to the selection, and the caller
// must not use it again.
void save(script_stack* s, const uint8_t* at, persistence_data_base* value) {
  spawn_table_selection* p = persistence_store(s);
  if (p == nullptr) {
    delete value;
    return;
  }
  p->persistence_save_value(caller_of(s)->name_hash, script_native_str(s, at, 0), value);
}

// The value is the second argument, one slot after the name that save() reads at offset 0.
void save_num(script_stack* s, const uint8_t* at) { save(s, at, new persistence_num(script_native_num(at, n))); }
void save_str(script_stack* s, const uint8_t* at) { save(s, at, new persistence_str(script_native_str(s, at, n))); }
void save_vector(script_stack* s, const uint8_t* at) { save(s, at, new persistence_vector3d(script_native_vector(at, n))); }

const script_ref_item* array_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

// A null array still saves a value under the name, one with no elements, so reading it back
// appends nothing.
void save_num_array(script_stack* s, const uint8_t* at) {
  auto* value = new persistence_num_array();
  if (const script_ref_item* array = array_at(s, at, n))
    for (uint32_t i = 0; i < array->count; ++i) {
      float f;
      // The element holds the float's raw bytes; memcpy reads them without assuming a type or
      // alignment.
      std::memcpy(&f, script_array_read(s->owner, array, i).bytes, sizeof f);
      value->values.push_back(f);
    }
  save(s, at, value);
}

void save_str_array(script_stack* s, const uint8_t* at) {
  auto* value = new persistence_str_array();
  if (const script_ref_item* array = array_at(s, at, n))
    for (uint32_t i = 0; i < array->count; ++i) {
      // Here the element's bytes are a pointer to the text, not the text itself.
      const char* text;
      std::memcpy(&text, script_array_read(s->owner, array, i).bytes, sizeof text);
      // The text is copied into the record, which then no longer depends on the script's string. A
      // null entry becomes an empty string so that later entries keep their index: "a", null, "b"
      // is saved as three elements.
      value->values.emplace_back(text != nullptr ? text : "");
    }
  save(s, at, value);
}

void save_vector_array(script_stack* s, const uint8_t* at) {
  auto* value = new persistence_vector3d_array();
  // array_points answers an empty list for a null array, so that case is saved as an empty value
  // too.
  value->values = array_points(s, at, n);
  save(s, at, value);
}

void has_data(script_stack* s, const uint8_t*) {
  const spawn_table_selection* p = persistence_store(s);
  // The store is checked before the caller is used, so a thread without an instance reads 0.
  script_stack_push_num(s, p != nullptr && p->persistence_has_data(caller_of(s)) ? 1.0f : 0.0f);
}

// The named value when it is of the kind asked for; a name without a value,
// or with one of another kind, reads as the defaults.
const persistence_data_base* value_of(script_stack* s, const uint8_t* at, bool array, bool (persistence_data_base::*kind)() const) {
  // The getters cast the result with static_cast, so this check is what makes the cast valid. Both
  // halves matter: a number array also answers is_num, and only the is_array comparison keeps
  // get_num from treating it as a single number.
  spawn_table_selection* p = persistence_store(s);
  if (p == nullptr) return nullptr;
  const persistence_data_base* value = p->persistence_get_value(caller_of(s), script_native_str(s, at, 0));
  return value != nullptr && value->is_array() == array && (value->*kind)() ? value : nullptr;
}

void get_num(script_stack* s, const uint8_t* at) {
  const auto* value = static_cast<const persistence_num*>(value_of(s, at, false, &persistence_data_base::is_num));
  // A saved -1 and a missing value read the same here, so a script that needs to tell them apart
  // should not save -1.
  script_stack_push_num(s, value != nullptr ? value->value : -1.0f);
}

// The record outlives the call only while its item lives: the script gets a
// string of its own, the empty one too, so every str result is one the
// machine can count and release.
void get_str(script_stack* s, const uint8_t* at) {
  const auto* value = static_cast<const persistence_str*>(value_of(s, at, false, &persistence_data_base::is_str));
  script_native_push_str(s, value != nullptr ? value->value.c_str() : "");
}

// The default is the zero vector, which a script cannot tell from a saved zero position.
void get_vector(script_stack* s, const uint8_t* at) {
  const auto* value = static_cast<const persistence_vector3d*>(value_of(s, at, false, &persistence_data_base::is_vector3d));
  script_native_push_vector(s, value != nullptr ? value->value : vector3d(0.0f, 0.0f, 0.0f));
}

// `size` must be the size of one element as the script stores it: a float, a vector3d or, for
// strings, a pointer.
void append_element(script_stack* s, script_ref_item* array, const void* bytes, uint32_t size) {
  script_array_append(s->owner, array, bytes, size);
}

// The array to fill is the second argument of the array getters, right after the name.
script_ref_item* out_array(script_stack* stack, const uint8_t* at) {
  return script_native_array(stack, at, n);
}

// Values are added behind what the array already holds: with 1 in it and 2, 3 saved, it ends as 1,
// 2, 3. A script that wants only the saved values passes an empty array. Without a matching value
// the array stays as it was.
void get_num_array(script_stack* s, const uint8_t* at) {
  const auto* value = static_cast<const persistence_num_array*>(value_of(s, at, true, &persistence_data_base::is_num));
  script_ref_item* array = out_array(s, at);
  if (value == nullptr || array == nullptr) return;
  for (float f : value->values) append_element(s, array, &f, sizeof f);
}

void get_str_array(script_stack* s, const uint8_t* at) {
  const auto* value = static_cast<const persistence_str_array*>(value_of(s, at, true, &persistence_data_base::is_str));
  script_ref_item* array = out_array(s, at);
  if (value == nullptr || array == nullptr) return;
  for (const mString& text : value->values) {
    // Each element holds its own string, which the array releases.
    char* copy = create_script_string(caller_of(s));
    // A string that could not be created is left out, so the array may end up shorter than the
    // saved list.
    if (copy == nullptr) continue;
    script_string_append(copy, text.c_str());
    // The element is the pointer, hence the address of `copy` and the size of a pointer.
    append_element(s, array, &copy, sizeof copy);
  }
}

void get_vector_array(script_stack* s, const uint8_t* at) {
  const auto* value =
      static_cast<const persistence_vector3d_array*>(value_of(s, at, true, &persistence_data_base::is_vector3d));
  script_ref_item* array = out_array(s, at);
  if (value == nullptr || array == nullptr) return;
  // Vectors are stored by value, so unlike strings they need no allocation per element.
  for (const vector3d& p : value->values) append_element(s, array, &p, sizeof p);
}

// ---- optional data of the calling script's spawn item ----

// The record of that name when it is of the kind asked for (single or
// array); none without a spawn item running the caller.
const spawn_data_base* optional_of(script_stack* s, const uint8_t* at, bool array,
                                   bool (spawn_data_base::*kind)() const) {
  // Works like value_of, but on the data attached to the caller's spawn item. The kind check again
  // guards the static_cast in the getters, and a mismatch looks the same as a missing record.
  const spawn_data_base* d = find_optional_data(caller_of(s), script_native_str(s, at, 0));
  return d != nullptr && d->is_array() == array && (d->*kind)() ? d : nullptr;
}

void has_any_optional(script_stack* s, const uint8_t*) {
  script_native_push_bool(s, has_any_optional_data(caller_of(s)));
}

void has_optional(script_stack* s, const uint8_t* at) {
  // Answers for a record of any kind: a name that holds a string gives true here, while
  // get_num_data for it still pushes -1.
  script_native_push_bool(s, find_optional_data(caller_of(s), script_native_str(s, at, 0)) != nullptr);
}

void get_vector_data(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_vector*>(optional_of(s, at, false, &spawn_data_base::is_vector));
  // A missing record, or one of another kind, reads as the zero vector.
  script_native_push_vector(s, d != nullptr ? d->value : vector3d(0.0f, 0.0f, 0.0f));
}

// A new script string, never the record's own text, which dies with the item.
void get_str_data(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_str*>(optional_of(s, at, false, &spawn_data_base::is_str));
  script_native_push_str(s, d != nullptr ? d->value.c_str() : "");
}

void get_num_data(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_num*>(optional_of(s, at, false, &spawn_data_base::is_num));
  // The same default as for persistence numbers, so a record holding -1 looks like a missing one.
  script_stack_push_num(s, d != nullptr ? d->value : -1.0f);
}

void get_vector_data_array(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_array_vector*>(optional_of(s, at, true, &spawn_data_base::is_vector));
  script_ref_item* array = out_array(s, at);
  if (d == nullptr || array == nullptr) return;
  // Null entries are skipped, so later vectors move up: with a null in the middle of three, the
  // script gets two elements.
  for (uint32_t i = 0; i < d->values.count; ++i)
    if (const spawn_data_vector* element = d->values.data[i]) append_element(s, array, &element->value, sizeof(vector3d));
}

void get_str_data_array(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_array_str*>(optional_of(s, at, true, &spawn_data_base::is_str));
  script_ref_item* array = out_array(s, at);
  if (d == nullptr || array == nullptr) return;
  for (uint32_t i = 0; i < d->values.size(); ++i) {
    // Unlike the vector version, a null entry becomes an empty string and keeps its place.
    const mString* text = d->values[i];
    char* copy = vm_thread_make_string(s->owner, text != nullptr ? text->c_str() : "");
    // A failed allocation drops the entry; appending it would put a null string into the script's
    // array.
    if (copy != nullptr) append_element(s, array, &copy, sizeof copy);
  }
}

void get_num_data_array(script_stack* s, const uint8_t* at) {
  const auto* d = static_cast<const spawn_data_array_num*>(optional_of(s, at, true, &spawn_data_base::is_num));
  script_ref_item* array = out_array(s, at);
  if (d == nullptr || array == nullptr) return;
  // The numbers lie directly in the record's storage, so each element's own address can be handed
  // over.
  for (uint32_t i = 0; i < d->values.count; ++i) append_element(s, array, &d->values.data[i], sizeof(float));
}

// (entity, centre, outer, inner, clearance): the entity goes to the spot
// found, or to the centre when none is; 1 when a spot was found.
void find_good_spot_for_entity(script_stack* s, const uint8_t* at) {
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  // A handle may name an object of another kind, so the type is asked before the cast; a handle
  // that resolves to nothing ends up in the same null case.
  entity_base* e = object != nullptr && object->is_entity_base() ? static_cast<entity_base*>(object) : nullptr;
  if (e == nullptr) {
    // The script expects a number whatever happens, so the early return pushes one too.
    script_stack_push_num(s, 0.0f);
    return;
  }
  // The last argument: past the entity slot, the centre and the two radii. The table's size of n +
  // v + 3 * n ends right after it.
  float clearance = script_native_num(at, n + v + 2 * n);
  // With a clearance of zero or less, an actor with collision geometry uses its own collision
  // radius. For anything else the figure goes to the search unchanged.
  if (clearance <= 0.0f)
    if (actor* a = actor_from_handle(script_native_word(at, 0)); a != nullptr && a->get_colgeom() != nullptr)
      clearance = a->get_collision_radius();
  std::vector<vector3d> spots;
  const bool found = find_good_spots(spots, 1, script_native_vector(at, n), script_native_num(at, n + v),
                                     script_native_num(at, n + v + n), clearance);
  // Tests the list and not `found`: the search can leave the centre in the list when it finds no
  // spot, and the entity is still moved there while the script gets 0.
  if (!spots.empty()) {
    e->set_abs_position(spots.front());
    // An entity files itself under the regions of its new place.
    if (object->is_entity()) static_cast<entity*>(e)->request_region_update();
  }
  script_stack_push_num(s, found ? 1.0f : 0.0f);
}

// (array, centre, outer, inner, clearance): a spot found is appended.
void find_good_spot_into_array(script_stack* s, const uint8_t* at) {
  std::vector<vector3d> spots;
  // There is no entity to take a radius from, so the clearance is passed on as given, even when it
  // is zero or negative.
  const bool found = find_good_spots(spots, 1, script_native_vector(at, n), script_native_num(at, n + v),
                                     script_native_num(at, n + v + n), script_native_num(at, n + v + 2 * n));
  auto* array = script_native_array(s, at, 0);
  // Tests `found`, not the list, so the centre used as a fallback is not appended. A null array
  // gives 0 even when a spot exists.
  if (found && array != nullptr) append_element(s, array, &spots.front(), sizeof(vector3d));
  script_stack_push_num(s, found && array != nullptr ? 1.0f : 0.0f);
}

// Named here because they are template arguments in the table: they choose at compile time which
// registry a zone function works on.
constexpr registry_of no_spawn = &spawn_table_selection::no_spawn_zones;
constexpr registry_of regions = &spawn_table_selection::arbitrary_regions;

// The byte count of each entry must match the offsets its function reads and the argument types
// spelled out in the script name. For example, __str__vector3d__num__ is n + v + n, and a function
// without arguments has 0. A new function needs an entry here to be visible to scripts.
constexpr script_core_native all[] = {
    entry<n + v + n, add_sphere<no_spawn>>({0, 501, "slf__add_no_spawn_zone__str__vector3d__num__t"}),
    entry<2 * n, add_polygon<no_spawn>>({0, 725, "slf__add_no_spawn_zone__str__dynamic_array__t"}),
    entry<n, remove_zone<no_spawn>>({0, 33, "slf__remove_no_spawn_zone__str__t"}),
    entry<n + v, test_zone<no_spawn>>({0, 271, "slf__is_point_within_no_spawn_zone__str__vector3d__t"}),
    entry<n + v + n, add_sphere<regions>>({0, 34, "slf__add_arbitrary_region__str__vector3d__num__t"}),
    entry<2 * n, add_polygon<regions>>({0, 272, "slf__add_arbitrary_region__str__dynamic_array__t"}),
    entry<n, remove_zone<regions>>({0, 503, "slf__remove_arbitrary_region__str__t"}),
    entry<n + v, test_zone<regions>>({0, 727, "slf__is_point_within_arbitrary_region__str__vector3d__t"}),
    entry<n + v + n, add_debris_sphere>({0, 502, "slf__add_debris_no_spawn_zone__str__vector3d__num__t"}),
    entry<2 * n, add_debris_polygon>({0, 726, "slf__add_debris_no_spawn_zone__str__dynamic_array__t"}),
    entry<0, end_summon>({0, 42, "slf__end_summon__t"}),
    entry<n, call_in_summon>({0, 43, "slf__call_in_summon__str__t"}),
    entry<0, summon_deduct_meter>({0, 280, "slf__summon_deduct_meter_for_special_attack__t"}),
    entry<n, toggle_summon_ability>({0, 281, "slf__toggle_summon_ability_in_script__num__t"}),
    entry<n, is_summon_summoned>({0, 284, "slf__is_summon_summoned__str__t"}),
    entry<2 * n, force_summon_availability>({0, 511, "slf__mission_force_summon_availability__str__num__t"}),
    entry<0, summon_ability_toggled>({0, 512, "slf__get_is_summon_ability_script_toggled__t"}),
    entry<n, set_stored_summon_actor>({0, 514, "slf__set_current_stored_summon_actor__entity__t"}),
    entry<0, can_summon>({0, 735, "slf__can_summon__t"}),
    entry<0, despawn_and_lock_quest_giver>({0, 738, "slf__despawn_and_lock_quest_giver_in_mission__t"}),
    entry<n + v + 3 * n, find_good_spot_for_entity>(
        {0, 217, "slf__find_good_spot__entity__vector3d__num__num__num__t"}),
    entry<n + v + 3 * n, find_good_spot_into_array>(
        {0, 452, "slf__find_good_spot__dynamic_array__vector3d__num__num__num__t"}),
    entry<n, start_save>({0, 273, "slf__start_persistence_data_save__num__t"}),
    entry<2 * n, save_num>({0, 506, "slf__save_persistence_num__str__num__t"}),
    entry<2 * n, save_str>({0, 505, "slf__save_persistence_str__str__str__t"}),
    entry<n + v, save_vector>({0, 504, "slf__save_persistence_vector3d__str__vector3d__t"}),
    entry<2 * n, save_num_array>({0, 730, "slf__save_persistence_num_array__str__dynamic_array__t"}),
    entry<2 * n, save_str_array>({0, 729, "slf__save_persistence_str_array__str__dynamic_array__t"}),
    entry<2 * n, save_vector_array>({0, 728, "slf__save_persistence_vector3d_array__str__dynamic_array__t"}),
    entry<0, end_save>({0, 507, "slf__end_persistance_data_save__t"}),
    entry<0, has_data>({0, 35, "slf__has_persistence_data__t"}),
    entry<n, get_num>({0, 38, "slf__get_persistence_num__str__t"}),
    entry<n, get_str>({0, 37, "slf__get_persistence_str__str__t"}),
    entry<n, get_vector>({0, 36, "slf__get_persistence_vector3d__str__t"}),
    entry<2 * n, get_num_array>({0, 276, "slf__get_persistence_num_array__str__dynamic_array__t"}),
    entry<2 * n, get_str_array>({0, 275, "slf__get_persistence_str_array__str__dynamic_array__t"}),
    entry<2 * n, get_vector_array>({0, 274, "slf__get_persistence_vector3d_array__str__dynamic_array__t"}),
    entry<0, has_any_optional>({0, 270, "slf__has_optional_data__t"}),
    entry<n, has_optional>({0, 499, "slf__has_optional_data__str__t"}),
    entry<n, get_vector_data>({0, 723, "slf__get_vector_data__str__t"}),
    entry<n, get_str_data>({0, 31, "slf__get_str_data__str__t"}),
    entry<n, get_num_data>({0, 269, "slf__get_num_data__str__t"}),
    entry<2 * n, get_vector_data_array>({0, 500, "slf__get_vector_data_array__str__dynamic_array__t"}),
    entry<2 * n, get_str_data_array>({0, 724, "slf__get_str_data_array__str__dynamic_array__t"}),
    entry<2 * n, get_num_data_array>({0, 32, "slf__get_num_data_array__str__dynamic_array__t"}),
};

}  // namespace

// The span views a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const script_core_native> spawn_natives() { return all; }
