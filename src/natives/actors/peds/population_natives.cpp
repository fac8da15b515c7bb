/*
 * Connects script functions to the population services, the city-life spawn table manager and the
 * region spawn manager. A table pairs each function's script name with the bytes its arguments
 * take; the common wrapper passes a plain function the stack and the start of those arguments, and
 * the function pushes its own result. Lists go back by appending to an array the script supplies,
 * so elements already in it stay. The managers are globals that may be absent: setters then do
 * nothing and queries push a default. The two mission item functions are classes instead, because
 * they may have to wait and be called again.
 */
#include "natives/actors/peds/population_natives.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/math/scalar/saturating_trunc.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/population_services.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// Arguments lie one after another, and these sizes give their offsets. Numbers, strings, arrays
// and entities take one slot each, so a third argument after two of them starts at 2 * n, while a
// vector takes v bytes.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
// The caller's kind of referenced entities.
constexpr uint32_t referenced_entities = 4;

// The byte count must equal the sum of the argument sizes that the function reads: an array, a
// number and a string make 3 * n.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The running script instance, by which the population services find the live item that a call is
// about. It can be null, so code that uses it directly checks it first.
script_instance* caller_of(const script_stack* s) { return script_native_caller(s); }

// Can give null; the functions below then return without asking the service or appending.
script_ref_item* array_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  return script_native_array(stack, at, offset);
}

// The size must be that of the element's type, such as four bytes for a number or a handle and a
// whole vector for a position.
void append(script_stack* s, script_ref_item* array, const void* bytes, uint32_t size) {
  script_array_append(s->owner, array, bytes, size);
}

void append_num(script_stack* s, script_ref_item* array, float value) { append(s, array, &value, sizeof value); }

void append_text(script_stack* s, script_ref_item* array, const std::string& text) {
  // Each element holds its own string, which the array releases.
  char* copy = create_script_string(caller_of(s));
  // If no string could be made the text is left out, so the array can end up shorter than the
  // list. What is appended below is the string's pointer, not its characters.
  if (copy == nullptr) return;
  script_string_append(copy, text.c_str());
  append(s, array, &copy, sizeof copy);
}

// Scripts have only floats, so ids and counts are cut to whole numbers here: 7.9 becomes 7.
// Saturating matters because a plain cast of a float outside the unsigned range is undefined in
// C++. A float holds whole numbers exactly only up to 16777216; larger ids may already be rounded
// when they arrive.
uint32_t identifier(float value) { return saturating_trunc_unsigned(value); }

// ---- the caller's live item ----

void spawn_position(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_spawn_position(caller_of(s)));
}

void neighborhood_center(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_neighborhood_center(caller_of(s), false));
}

// Shares the service with the plain neighbourhood centre; the flag alone selects which of the two
// centres is returned.
void meta_neighborhood_center(script_stack* s, const uint8_t*) {
  script_native_push_vector(s, population_neighborhood_center(caller_of(s), true));
}

// The names are gathered in a native list first and then turned into script strings one by one,
// each an element of its own.
void current_flag_sets(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, 0);
  if (array == nullptr) return;
  std::vector<std::string> sets;
  population_current_flag_sets(caller_of(s), sets);
  for (const std::string& set : sets) append_text(s, array, set);
}

// (array, count, name): each entity the live item makes is referenced by
// the caller and its handle appended.
void get_entities(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, 0);
  script_instance* caller = caller_of(s);
  if (array == nullptr || caller == nullptr) return;
  std::vector<entity_base*> made;
  population_get_entities(caller, identifier(script_native_num(at, n)), script_native_str(s, at, 2 * n), made);
  // Null entries are skipped, so the script may get fewer handles than it asked for. The caller's
  // reference is added before the handle is appended, so the script does not receive a handle it
  // has no reference to.
  for (entity_base* e : made) {
    if (e == nullptr) continue;
    caller->add_owned(referenced_entities, e->handle);
    append(s, array, &e->handle, sizeof e->handle);
  }
}

// The name takes the first slot, so the vector starts at offset n and the entry needs n + v bytes.
void update_point_of_interest(script_stack* s, const uint8_t* at) {
  population_update_point_of_interest(caller_of(s), script_native_str(s, at, 0), script_native_vector(at, n));
}

void spawn_point_point_data(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, 0);
  vector3d data[3];
  // All or nothing: when the service has no data the array is left as it was, otherwise exactly
  // three vectors are appended in the service's order.
  if (array == nullptr || !population_spawn_point_wall_data(caller_of(s), data)) return;
  for (const vector3d& d : data) append(s, array, &d, sizeof d);
}

void force_despawn(script_stack* s, const uint8_t*) { population_force_despawn(caller_of(s)); }
void always_on_for_despawn(script_stack* s, const uint8_t*) { population_flag_always_on_for_despawn(caller_of(s)); }

// ---- city life and mission categories ----

void is_valid_spawn(script_stack* s, const uint8_t* at) {
  script_stack_push_num(s, population_is_valid_spawn(identifier(script_native_num(at, 0))) ? 1.0f : 0.0f);
}

// Here the array is the second argument and is read at offset n, after the id.
void categories_on_city_life(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, n);
  if (array == nullptr) return;
  std::vector<std::string> names;
  population_categories_of(identifier(script_native_num(at, 0)), names);
  for (const std::string& name : names) append_text(s, array, name);
}

void city_life_of_category(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, n);
  if (array == nullptr) return;
  std::vector<uint32_t> ids;
  population_city_life_of_category(script_native_str(s, at, 0), ids);
  // Ids go out as floats because script numbers are floats, and come back through identifier when
  // a script passes one in. The trip is exact for ids up to 16777216.
  for (uint32_t id : ids) append_num(s, array, static_cast<float>(id));
}

void create_category(script_stack* s, const uint8_t* at) {
  population_create_mission_category(caller_of(s), script_native_str(s, at, 0));
}

void register_important(script_stack* s, const uint8_t* at) {
  // The entity handle is taken as a raw word. Reading it as a number would interpret its bits as a
  // float and lose the handle.
  population_register_important_entity(caller_of(s), script_native_str(s, at, 0), script_native_word(at, n));
}

void important_entity(script_stack* s, const uint8_t* at) {
  // The handle is pushed as a word for the same reason that it is registered as one; only the id
  // before it is a number.
  script_stack_push_word(s, population_important_entity(identifier(script_native_num(at, 0)), script_native_str(s, at, n)));
}

// ---- cross-neighbourhood items ----

void cross_spawn_active(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, population_cross_spawn_active() ? 1.0f : 0.0f);
}

// ---- safe-zone walls ----

void set_wall_index(script_stack* s, const uint8_t* at) {
  // The index is truncated on its way in, so 2.9 sets wall 2.
  population_set_safe_zone_wall_index(caller_of(s), identifier(script_native_num(at, 0)));
}

// The index goes out as an unsigned word: the -1 of a caller that runs no
// safe-zone item reads 4294967296.0, not -1.0.
void get_wall_index(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, static_cast<float>(static_cast<uint32_t>(population_safe_zone_wall_index(caller_of(s)))));
}

// Passes the array's whole content on in order, and also passes on an empty list if the array has
// no elements.
void save_wall_percentages(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, 0);
  if (array == nullptr) return;
  std::vector<float> fractions;
  for (uint32_t i = 0; i < array->count; ++i) {
    const script_ref_element e = script_array_read(s->owner, array, i);
    float f;
    // The element's first bytes are taken as a float, so the script has to supply an array of
    // numbers.
    std::memcpy(&f, e.bytes, sizeof f);
    fractions.push_back(f);
  }
  population_save_safe_zone_wall_percentages(caller_of(s), fractions);
}

// Appends without clearing: a script that passes an array still holding three fractions and gets
// three back ends with six elements.
void get_wall_percentages(script_stack* s, const uint8_t* at) {
  script_ref_item* array = array_at(s, at, 0);
  if (array == nullptr) return;
  std::vector<float> fractions;
  population_safe_zone_wall_percentages(caller_of(s), fractions);
  for (float f : fractions) append_num(s, array, f);
}

// ---- entity types registered with the spawn manager ----

void register_entity(script_stack* stack, const uint8_t* at) {
  population_register_entity(script_native_str(stack, at, 0), script_native_str(stack, at, n));
}

void unregister_entity(script_stack* stack, const uint8_t* at) { population_unregister_entity(script_native_str(stack, at, 0)); }

// ---- city life's figures, pacing and mission population ----

spawn_table_manager* city_life() { return g_spawn_table_manager; }

void set_max_active(script_stack*, const uint8_t* at) {
  // The limit is a count and loses its fraction; without a manager the call has no effect.
  if (spawn_table_manager* m = city_life()) m->selection.max_active_spawn_items = identifier(script_native_num(at, 0));
}

// The arguments come in the order smallest spawn distance, largest spawn distance, despawn
// distance, lookahead. They are stored as floats, without truncation or comparison with each
// other.
void set_placement_figures(script_stack*, const uint8_t* at) {
  spawn_table_manager* m = city_life();
  if (m == nullptr) return;
  m->spawn_min_distance = script_native_num(at, 0);
  m->spawn_max_distance = script_native_num(at, n);
  m->despawn_distance = script_native_num(at, 2 * n);
  m->lookahead_distance = script_native_num(at, 3 * n);
}

// The percentage is stored even when the second argument is 0, so it is the flag and not the
// number that tells whether the override is on.
void set_street_percent(script_stack*, const uint8_t* at) {
  spawn_table_manager* m = city_life();
  if (m == nullptr) return;
  m->street_percent = script_native_num(at, 0);
  m->street_percent_override = script_native_num(at, n) != 0.0f ? 1 : 0;
}

void set_collectibles_disabled(script_stack*, const uint8_t* at) {
  // Anything other than 0 disables, so 0.5 and -1 count as on just as 1 does.
  if (spawn_table_manager* m = city_life()) m->collectibles_disabled = script_native_num(at, 0) != 0.0f ? 1 : 0;
}

// (on, min, max, ramp, rest, hold, completions to rest).
void override_pacing(script_stack*, const uint8_t* at) {
  spawn_table_manager* m = city_life();
  if (m == nullptr) return;
  // The minimum, the maximum and the number of completions are whole counts and are truncated;
  // ramp, rest and hold keep their fractions.
  m->selection.set_pacing_override(script_native_num(at, 0) != 0.0f, identifier(script_native_num(at, n)),
                                   identifier(script_native_num(at, 2 * n)), script_native_num(at, 3 * n),
                                   script_native_num(at, 4 * n), script_native_num(at, 5 * n),
                                   identifier(script_native_num(at, 6 * n)));
}

void has_succeeded(script_stack* s, const uint8_t*) {
  // The caller is passed along so that the manager can tell whose item succeeded.
  if (spawn_table_manager* m = city_life()) m->record_city_life_success(caller_of(s));
}

// Asks the city-life manager to despawn everything and does not itself change the populating flag,
// which the begin and end functions below control.
void populate_cleanup(script_stack*, const uint8_t*) {
  if (spawn_table_manager* m = city_life()) m->despawn_all();
}

void stars_mode(script_stack* s, const uint8_t*) {
  spawn_table_manager* m = city_life();
  // Without a manager the answer is 0.0, the same as when the mode is off.
  script_stack_push_num(s, m != nullptr && m->selection.stars_mode != 0 ? 1.0f : 0.0f);
}

// Answers 1.0 even when there is no region spawn manager, so the result does not tell whether the
// flag was set. It is a flag and not a counter: after two begins a single end clears it.
void populate_begin(script_stack* s, const uint8_t*) {
  if (g_region_spawn_manager != nullptr) g_region_spawn_manager->populating_mission = 1;
  script_stack_push_num(s, 1.0f);
}

void populate_end(script_stack* s, const uint8_t*) {
  if (g_region_spawn_manager != nullptr) g_region_spawn_manager->populating_mission = 0;
  script_stack_push_num(s, 1.0f);
}

// (type): a free position of that spawn point type about the hero, the
// origin when none; the search's reservation is given back at once, since
// nothing holds it for the script.
void spawn_position_of_type(script_stack* s, const uint8_t* at) {
  vector3d where(0.0f, 0.0f, 0.0f);
  spawn_table_manager* m = city_life();
  reserved_spawn_position* found = nullptr;
  // The manager is tested before it is used, and a search counts as successful only if it also
  // delivered a record. The position is copied out before the release, as the record may not be
  // read afterwards.
  if (m != nullptr && m->find_free_position(&found, identifier(script_native_num(at, 0))) && found != nullptr) {
    where = found->position;
    m->release_position(found);  // the manager made it: this frees it
  }
  script_native_push_vector(s, where);
}

// The mission's extra spawn items: nothing without the region spawn
// manager; while the memory service loads the call waits and is made again.
template <bool push>
class mission_item_native final : public script_library_function {
 public:
  explicit mission_item_native(script_library_class* owner) : script_library_function(owner) {}
  // Returning true ends the call and lets the script go on; false makes it wait and call again.
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    // Tested before the loading check, so a game without the region spawn manager goes on at once
    // instead of waiting for memory.
    if (at == nullptr || g_region_spawn_manager == nullptr) return true;
    if (g_mission_memory_manager != nullptr && g_mission_memory_manager->is_loading()) return false;
    if (spawn_table_manager* m = city_life()) {
      // The choice is a template argument, so each of the two table entries below has its
      // direction fixed; pop takes the same name that push was given.
      if (push)
        m->selection.push_mission_item(script_native_str(stack, at, 0));
      else
        m->selection.pop_mission_item(script_native_str(stack, at, 0));
    }
    return true;
  }
};

// The names spell out the argument types, and these must agree with the byte count:
// __str__vector3d__ goes with n + v. The types also tell apart functions of the same name, as with
// the two slf__get_spawn_position entries, one without arguments and one taking a number. The
// mission item classes are entered without a byte count because they pop their own arguments.
constexpr script_core_native all[] = {
    entry<0, spawn_position>({0, 268, "slf__get_spawn_position__t"}),
    entry<0, neighborhood_center>({0, 282, "slf__get_neighborhood_center__t"}),
    entry<0, meta_neighborhood_center>({0, 513, "slf__get_meta_neighborhood_center__t"}),
    entry<n, current_flag_sets>({0, 737, "slf__get_current_flagsets__dynamic_array__t"}),
    entry<3 * n, get_entities>({0, 30, "slf__get_entities__dynamic_array__num__str__t"}),
    entry<n + v, update_point_of_interest>({0, 496, "slf__update_point_of_interest__str__vector3d__t"}),
    entry<n, spawn_point_point_data>({0, 736, "slf__get_spawn_point_point_data__dynamic_array__t"}),
    entry<0, force_despawn>({0, 731, "slf__force_despawn_city_life__t"}),
    entry<0, always_on_for_despawn>({0, 45, "slf__flag_always_on_for_despawn__t"}),
    entry<n, is_valid_spawn>({0, 733, "slf__is_valid_spawn__num__t"}),
    entry<2 * n, categories_on_city_life>({0, 732, "slf__get_all_categories_on_city_life__num__dynamic_array__t"}),
    entry<2 * n, city_life_of_category>({0, 508, "slf__get_all_city_life_of_category__str__dynamic_array__t"}),
    entry<n, create_category>({0, 40, "slf__create_category_for_mission__str__t"}),
    entry<2 * n, register_important>({0, 278, "slf__register_important_city_life_entity__str__entity__t"}),
    entry<2 * n, important_entity>({0, 509, "slf__get_important_city_life_entity__num__str__t"}),
    entry<0, cross_spawn_active>({0, 515, "slf__is_cross_neighborhood_spawn_active__t"}),
    entry<n, set_wall_index>({0, 510, "slf__set_safe_zone_wall_index__num__t"}),
    entry<0, get_wall_index>({0, 734, "slf__get_safe_zone_wall_index__t"}),
    entry<n, save_wall_percentages>({0, 41, "slf__save_safe_zone_wall_percentages__dynamic_array__t"}),
    entry<n, get_wall_percentages>({0, 279, "slf__get_safe_zone_wall_percentages__dynamic_array__t"}),
    entry<2 * n, register_entity>({0, 497, "slf__register_entity_with_spawn_manager__str__str__t"}),
    entry<n, unregister_entity>({0, 721, "slf__unregister_entity_with_spawn_manager__str__t"}),
    entry<n, set_max_active>({0, 265, "slf__set_max_active_spawn_items__num__t"}),
    entry<4 * n, set_placement_figures>({0, 720, "slf__set_spawn_placement_figures__num__num__num__num__t"}),
    entry<2 * n, set_street_percent>({0, 722, "slf__set_street_percent_override__num__num__t"}),
    entry<n, set_collectibles_disabled>({0, 46, "slf__set_collectibles_disabled__num__t"}),
    entry<7 * n, override_pacing>(
        {0, 277, "slf__toggle_override_spawn_pacing_in_mission__num__num__num__num__num__num__num__t"}),
    entry<0, has_succeeded>({0, 27, "slf__has_succeeded_city_life__t"}),
    entry<0, populate_cleanup>({0, 498, "slf__force_populate_mission_cleanup__t"}),
    entry<0, stars_mode>({0, 44, "slf__is_in_stars_mode__t"}),
    entry<0, populate_begin>({0, 29, "slf__begin_populate_mission_with_entities__t"}),
    entry<0, populate_end>({0, 267, "slf__end_populate_mission_with_entities__t"}),
    entry<n, spawn_position_of_type>({0, 283, "slf__get_spawn_position__num__t"}),
    script_native_entry<mission_item_native<true>>({0, 28, "slf__push_spawn_item_during_mission__str__t"}),
    script_native_entry<mission_item_native<false>>({0, 266, "slf__pop_spawn_item_during_mission__str__t"}),
};

}  // namespace

// The span refers to the constant table itself, which exists for the whole run of the program, so
// callers may keep it.
std::span<const script_core_native> population_natives() { return all; }
