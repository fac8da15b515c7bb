/*
 * Tests the natives that fill a script's array with entities found by radius or damage type, and
 * the search for a patrol's quarry. The radius and patrol fixtures replace the sphere walk with a
 * function that offers a fixed list of entities, so the tests control what is found and in which
 * order. Arrays are given stale elements before a call to show that the native empties them. Since
 * the walk, the game state and the mission manager are global, each is put back when its test
 * ends.
 */
#include "interfaces/runtime/entity_interface_test_support.h"
#include "natives/city/search/entity_search_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ai/civilian/wander/wander_test_support.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "entity/searches/entity_search.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/script_data_interface.h"
#include "natives/native_call_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/missions/mission_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

// Native arguments are raw 32-bit words, so a number is passed as its float bits and not converted
// to an integer.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The handles in the first word of each element, in order.
std::vector<uint32_t> array_handles(const script_ref_item* array) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < array->count; ++i) {
    uint32_t h;
    std::memcpy(&h, array->elements[i].bytes, 4);
    out.push_back(h);
  }
  return out;
}

// A subdivision that files every entity in one box and remembers the radius
// of the last walk.
std::vector<entity*> g_filed;
// Holds the radius as the walk received it, which is how a test can see the clamp that the
// returned count does not show.
float g_walked_radius = 0.0f;

// Ignores the centre and does no distance test, so the search's own filters decide what is kept. A
// nonzero answer from the visitor ends the walk.
void visit_box(const vector3d&, float radius, uint32_t (*visit)(entity*, void*), void* context) {
  g_walked_radius = radius;
  for (entity* e : g_filed)
    if (visit(e, context)) return;
}

class EntitySearchNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    create_script_ref_table();
    array = create_script_array(nullptr);
    // Starts from a copy of the installed services and changes one entry, so the other services
    // keep working; TearDown resets that same entry.
    actor_physics_services s = actor_physics();
    s.visit_sphere = visit_box;
    actor_physics.install(s);
    for (int i = 0; i < 3; ++i) {
      things.push_back(std::make_unique<entity>(string_hash("searched"), 0u));
      // A borrowed pointer: `things` owns the entity, so g_filed must be emptied before `things`
      // is.
      g_filed.push_back(things.back().get());
    }
  }
  void TearDown() override {
    actor_physics.reset(&actor_physics_services::visit_sphere);
    g_filed.clear();
    things.clear();
    // The result list is shared by all searches, so it is freed here and not left holding pointers
    // to the entities just destroyed.
    find_entities_results_free();
    destroy_script_ref_table();
    world_fixture::TearDown();
  }
  float search(const char* name, float radius, float flags, script_ref_item* into) {
    // The array travels as its address in a single 32-bit word, so the address has to fit in one.
    const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(into));
    const std::vector<uint32_t> out = call_listed_native(
        entity_search_natives(), name, {word, num_word(0), num_word(0), num_word(0), num_word(radius), num_word(flags)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  std::vector<uint32_t> handles() const { return array_handles(array); }
  script_ref_item* array = nullptr;
  std::vector<std::unique_ptr<entity>> things;
};

constexpr const char* in_radius = "slf__dvx_find_entities_in_radius__dynamic_array__vector3d__num__num__t";

// The array is emptied and filled with the search's handles in its order;
// the radius is clamped at 200 and kind flags of 0 count as 1.
TEST_F(EntitySearchNatives, TheRadiusSearchFillsTheEmptiedArrayAndClampsAt200) {
  // Five stale elements: had the native only appended, the first row would read back eight handles
  // and not three.
  script_array_resize(array, 5);
  const struct {
    float radius, searched;
  } rows[] = {{500.0f, 200.0f}, {200.0f, 200.0f}, {12.5f, 12.5f}};
  // 500 is cut to 200, 200 is kept as the limit itself, and 12.5 passes unchanged. Running the
  // rows on one array also shows that it is emptied on every call.
  for (const auto& r : rows) {
    EXPECT_EQ(search(in_radius, r.radius, 0.0f, array), 3.0f) << r.radius;
    EXPECT_FLOAT_EQ(g_walked_radius, r.searched) << r.radius;
    EXPECT_EQ(handles(), (std::vector<uint32_t>{things[0]->handle, things[1]->handle, things[2]->handle}));
  }
  // A mask no entity here passes finds none and leaves the array empty.
  EXPECT_EQ(search(in_radius, 10.0f, static_cast<float>(search_mask::vehicle), array), 0.0f);
  EXPECT_EQ(array->count, 0u);
  // Without an array the search still runs and pushes its count; only the filling is skipped.
  EXPECT_EQ(search(in_radius, 10.0f, 0.0f, nullptr), 3.0f) << "no array: the count all the same";
}

// The legacy search needs an array; it empties it even when it finds
// nothing (no district around the point here).
TEST_F(EntitySearchNatives, TheLegacySearchEmptiesItsArrayEvenWhenItFindsNothing) {
  constexpr const char* legacy = "slf__find_entities_in_radius_LEGACY__dynamic_array__vector3d__num__num__t";
  script_array_resize(array, 4);
  EXPECT_EQ(search(legacy, 500.0f, 1.0f, array), 0.0f);
  EXPECT_EQ(array->count, 0u);
  // Here a missing array ends the call before any search, unlike in the clamped search above.
  EXPECT_EQ(search(legacy, 500.0f, 1.0f, nullptr), 0.0f);
}

// Actors with damage interfaces of a type number; the game's hero is the one
// the sorted list is measured from.

class EntityTypeNatives : public entity_test::world_fixture {
 protected:
  // The interface classes and damage services are in place before add() creates its first damage
  // interface.
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    create_script_ref_table();
    array = create_script_array(nullptr);
  }
  void TearDown() override {
    destroy_script_ref_table();
    // The actors are destroyed while the damage services are still installed, the reverse of the
    // order in which they came.
    actors.clear();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }
  // The order of the calls matters, because the unsorted native returns entities in the order of
  // the interfaces' list. The fixture owns the actor; the caller only borrows it.
  actor* add(const vector3d& at, int32_t type) {
    actors.push_back(std::make_unique<actor>(string_hash("typed"), 0u));
    actor* a = actors.back().get();
    a->set_abs_position(at);
    damage_interface* d = create_damage_interface_on_demand(a);
    d->set_owner(a);
    d->damage_type_number = type;
    return a;
  }
  float call(const char* name, float type, script_ref_item* into) {
    const std::vector<uint32_t> out = call_listed_native(
        entity_search_natives(), name, {num_word(type), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(into))});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  std::vector<uint32_t> handles() const { return array_handles(array); }
  script_ref_item* array = nullptr;
  std::vector<std::unique_ptr<actor>> actors;
};

constexpr const char* of_type = "slf__script_get_entities_of_type__num__dynamic_array__t";
constexpr const char* of_type_sorted = "slf__script_get_sorted_entities_of_type__num__dynamic_array__t";

// The living entities of the type, in list order or nearest the hero first;
// the array is emptied first, so a type with none leaves it empty.
TEST_F(EntityTypeNatives, TheLivingEntitiesOfATypeFillTheEmptiedArray) {
  actor* far = add({50, 0, 0}, 7);
  add({1, 0, 0}, 8);
  actor* dead = add({2, 0, 0}, 7);
  // With no hit points left this actor is not living, so it must be missing from the results
  // although its type matches.
  damage_interface_of(dead)->hit_points.set(0);
  actor* near = add({5, 0, 0}, 7);
  entity hero(string_hash("hero"), 0u);
  hero.set_abs_position(vector3d(10, 0, 0));
  // The current game state is copied and only the hero replaced. The hero is declared before the
  // scope object, so it is still alive when the old state comes back.
  game_state_record game = g_game_state;
  game.hero = &hero;
  scoped_game_state with_hero(game);

  // An element that would turn up at the front of the handles if the array were not emptied.
  const uint32_t stale = 0x1234u;
  script_array_append(nullptr, array, &stale, 4);
  EXPECT_EQ(call(of_type, 7.9f, array), 2.0f) << "the type number truncated";
  EXPECT_EQ(handles(), (std::vector<uint32_t>{far->handle, near->handle}));
  // From x = 48 the actor at 50 is 2 away and the one at 5 is 43 away, so the sorted order happens
  // to equal the list order.
  hero.set_abs_position(vector3d(48, 0, 0));
  EXPECT_EQ(call(of_type_sorted, 7.0f, array), 2.0f);
  EXPECT_EQ(handles(), (std::vector<uint32_t>{far->handle, near->handle}));
  // From the origin the distances are 5 and 50, which reverses the order and proves that the list
  // really is sorted.
  hero.set_abs_position(vector3d(0, 0, 0));
  EXPECT_EQ(call(of_type_sorted, 7.0f, array), 2.0f);
  EXPECT_EQ(handles(), (std::vector<uint32_t>{near->handle, far->handle}));

  EXPECT_EQ(call(of_type, 3.0f, array), 0.0f);
  EXPECT_EQ(array->count, 0u);
  // Two entities match type 7, so the 0 comes from the missing array and not from an empty search.
  EXPECT_EQ(call(of_type, 7.0f, nullptr), 0.0f);
  EXPECT_EQ(call(of_type_sorted, 7.0f, nullptr), 0.0f);
}

// Hostile AI actors near the point, each with its Combat_ID, filed in one
// box; the act is the mission manager's.
std::vector<entity*> g_patrol_filed;
// Offers the actors in the order they were added, whatever their position, so "first" in these
// tests means first added.
void visit_patrol(const vector3d&, float, uint32_t (*visit)(entity*, void*), void* context) {
  for (entity* e : g_patrol_filed)
    if (visit(e, context)) return;
}

// Gives the patrol search a mission manager of its own and actors that count as hostile. Tests add
// the actors in the order they should be met, set the act directly and then call find.
class CopPatrolSearch : public wander_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    saved_missions = g_mission_manager;
    g_mission_manager = &missions;
    actor_physics_services s = actor_physics();
    s.visit_sphere = visit_patrol;
    actor_physics.install(s);
    actor_ai_services ai = actor_ai();
    // Every team hates every other, so team relations cannot keep an actor out of the search.
    ai.team_hates = [](uint32_t, uint32_t) { return true; };
    // Held in an optional so that it can be installed after the base fixture is set up and removed
    // before the base is torn down.
    hostile.emplace(actor_ai, ai);
  }
  void TearDown() override {
    hostile.reset();
    actor_physics.reset(&actor_physics_services::visit_sphere);
    // Emptied before `peds`, which owns the actors these pointers refer to.
    g_patrol_filed.clear();
    peds.clear();
    find_entities_results_free();
    g_mission_manager = saved_missions;
    fixture::TearDown();
  }
  wander_test::ped& add(const char* combat_id) {
    // Each ped has its own allocation, so a reference returned by add stays good when later calls
    // grow the vector.
    peds.push_back(std::make_unique<wander_test::ped>(combat_id));
    wander_test::ped& p = *peds.back();
    // The search reads the profile from this script value; one left empty is refused before its
    // hash is looked up.
    create_script_data_interface_on_demand(&p.a)->values.set_string(compute_string_hash("Combat_ID"), combat_id);
    g_patrol_filed.push_back(&p.a);
    return p;
  }
  uint32_t find(float mode, float wide) {
    const std::vector<uint32_t> out =
        call_listed_native(entity_search_natives(), "slf__dvx_find_cop_patrol_dude__vector3d__num__num__num__t",
                           {num_word(0), num_word(0), num_word(0), num_word(30), num_word(mode), num_word(wide)});
    // The result is a handle word and not a float. 0 means no quarry, so a failed call needs a
    // different value.
    return out.size() == 1 ? out[0] : 0xFFFFFFFFu;
  }
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
  std::optional<scoped_install<actor_ai_services>> hostile;
  std::vector<std::unique_ptr<wander_test::ped>> peds;
};

// The first quarry of the act without a patrol vehicle answers mode 0; one
// whose profile the act does not hunt, or with no Combat_ID, is passed over.
TEST_F(CopPatrolSearch, TheFirstQuarryOfTheActWithoutAVehicleIsFound) {
  add("s9_bystander");
  add("");
  wander_test::ped& harlem = add("s1_harlemlight");
  wander_test::ped& tech = add("s4_hobrektech");
  // Act 0 accepts both the harlem and the tech profile, so the harlem actor wins by having been
  // added earlier.
  missions.current_act = 0;
  EXPECT_EQ(find(0.0f, 0.0f), harlem.a.handle);
  EXPECT_EQ(find(1.0f, 0.0f), 0u) << "no quarry rides a patrol vehicle";
  // The harlem profile is in neither act-2 list. The tech list is consulted only while the wide
  // test is off, so the same actors give the tech one or nothing.
  missions.current_act = 2;
  EXPECT_EQ(find(0.0f, 0.0f), tech.a.handle) << "act 2 takes the tech list while the wide test is off";
  EXPECT_EQ(find(0.0f, 1.0f), 0u) << "and only the gang test while it is on";
  // An act other than 0, 1 or 2 has no quarry at all.
  missions.current_act = 3;
  EXPECT_EQ(find(0.0f, 0.0f), 0u);
  missions.current_act = 1;
  EXPECT_EQ(find(0.0f, 0.0f), tech.a.handle) << "the act-0 profile is not hunted in act 1";
}

}  // namespace
