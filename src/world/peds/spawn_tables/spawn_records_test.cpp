/*
 * Checks the spawning helpers against real loaded records, live items and a small test world. The
 * record tests build descriptions, load them as a list and read the typed results back, including
 * the live string count after release. The lookup test then feeds two such lists through a
 * temporary spawn table manager. Several helpers under test keep process-wide state (the manager
 * pointer, the damage timer, the default combat id, the id families), so the tests either restore
 * it or measure from its present value.
 */
#include "entity/model/services/game_state.h"
#include "world/peds/spawn_tables/spawn_records.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "entity/handles/entity_id.h"
#include "interfaces/script_data_interface.h"
#include "resources/resource_type_table.h"
#include "world/objects/radius_damage_test_support.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/spawn_record_test_support.h"
#include "world/peds/upgrades/rpg_upgrades.h"

namespace {

// ---- spawn data ----

struct kinds {
  // The expected answers of the four kind queries. An array record answers for its element kind
  // too, so an array of numbers is {true, false, true, false}.
  bool array, vector, num, str;
};

// The fatal null check ends only this helper, not the test that called it, so a caller still runs
// its next line after a null record.
void expect_kinds(const spawn_data_base* r, kinds k) {
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->is_array(), k.array);
  EXPECT_EQ(r->is_vector(), k.vector);
  EXPECT_EQ(r->is_num(), k.num);
  EXPECT_EQ(r->is_str(), k.str);
}

TEST(SpawnData, EachKindLoadsInPlaceAndReleasesWhatItCounted) {
  spawn_record_desc num{"spawn_data_num", "delay"};
  num.number = 2.5f;
  spawn_record_desc vec{"spawn_data_vector", "offset"};
  vec.vector = {1, 2, 3};
  spawn_record_desc str{"spawn_data_str", "anim"};
  str.text = "wave_hello";
  spawn_record_desc nums{"spawn_data_array_num", "weights"};
  nums.numbers = {0.25f, 0.5f, 4.0f};
  spawn_record_desc vecs{"spawn_data_array_vector", "route"};
  // Points and texts pair up by index: the second element becomes a vector record named "end" at
  // (5, 0, 9).
  vecs.points = {{1, 0, 1}, {5, 0, 9}};
  vecs.texts = {"start", "end"};
  spawn_record_desc strs{"spawn_data_array_str", "lines"};
  strs.texts = {"one", "two"};

  // The classes are made ready before the baseline is read, so strings that their setup may leave
  // live do not count as a leak of the records.
  spawn_record_classes_ready();
  const uint32_t live = mString::live_count();
  {
    // The inner block destroys the loaded list before the last check. The live count can only be
    // back at its baseline once each record has released the strings it counted.
    loaded_spawn_records loaded({num, vec, str, nums, vecs, strs});
    ASSERT_NE(loaded.list, nullptr);
    ASSERT_EQ(loaded.list->records.count, 6u);
    const char* names[] = {"delay", "offset", "anim", "weights", "route", "lines"};
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_STREQ(static_cast<spawn_data_base*>(loaded.list->records[i])->name.c_str(), names[i]);

    expect_kinds(loaded.at<spawn_data_num>(0), {false, false, true, false});
    EXPECT_EQ(loaded.at<spawn_data_num>(0)->value, 2.5f);
    expect_kinds(loaded.at<spawn_data_vector>(1), {false, true, false, false});
    EXPECT_EQ(loaded.at<spawn_data_vector>(1)->value.z, 3.0f);
    expect_kinds(loaded.at<spawn_data_str>(2), {false, false, false, true});
    EXPECT_STREQ(loaded.at<spawn_data_str>(2)->value.c_str(), "wave_hello");
    expect_kinds(loaded.at<spawn_data_array_num>(3), {true, false, true, false});
    ASSERT_EQ(loaded.at<spawn_data_array_num>(3)->values.count, 3u);
    EXPECT_EQ(loaded.at<spawn_data_array_num>(3)->values[2], 4.0f);
    const spawn_data_array_vector* route = loaded.at<spawn_data_array_vector>(4);
    expect_kinds(route, {true, true, false, false});
    ASSERT_EQ(route->values.count, 2u);
    EXPECT_STREQ(route->values[1]->name.c_str(), "end");
    EXPECT_EQ(route->values[1]->value.z, 9.0f);
    const spawn_data_array_str* lines = loaded.at<spawn_data_array_str>(5);
    expect_kinds(lines, {true, false, false, true});
    ASSERT_EQ(lines->values.count, 2u);
    EXPECT_STREQ(lines->values[1]->c_str(), "two");
  }
  EXPECT_EQ(mString::live_count(), live);
}

// A zero count must consume no element bytes. If the reader took too much or too little for the
// empty name, text or array, the number record behind them would not come out as 6.
TEST(SpawnData, EmptyStringsAndEmptyArraysReadOnlyTheirCounts) {
  spawn_record_desc empty_name{"spawn_data_str", ""};
  spawn_record_desc empty_array{"spawn_data_array_num", "none"};
  spawn_record_desc after{"spawn_data_num", "after"};
  after.number = 6.0f;
  loaded_spawn_records loaded({empty_name, empty_array, after});
  ASSERT_NE(loaded.list, nullptr);
  ASSERT_EQ(loaded.list->records.count, 3u);
  EXPECT_STREQ(loaded.at<spawn_data_str>(0)->name.c_str(), "");
  EXPECT_STREQ(loaded.at<spawn_data_str>(0)->value.c_str(), "");
  const spawn_data_array_num* none = loaded.at<spawn_data_array_num>(1);
  EXPECT_EQ(none->values.count, 0u);
  EXPECT_EQ(none->values.data, nullptr);
  EXPECT_EQ(loaded.at<spawn_data_num>(2)->value, 6.0f) << "the cursor stayed in step";
}

TEST(SpawnData, OptionalDataIsFoundByExactNameOnThePositionBeforeTheOwner) {
  spawn_record_desc position_delay{"spawn_data_num", "delay"};
  position_delay.number = 1.0f;
  spawn_record_desc owner_delay{"spawn_data_num", "delay"};
  owner_delay.number = 2.0f;
  spawn_record_desc owner_anim{"spawn_data_str", "anim"};
  owner_anim.text = "wave";
  loaded_spawn_records position({position_delay});
  // The owner's "anim" comes first and its "delay" second, so a lookup of "delay" also has to pass
  // over a record of another name and kind.
  loaded_spawn_records owner({owner_anim, owner_delay});
  ASSERT_NE(position.list, nullptr);
  ASSERT_NE(owner.list, nullptr);
  const mash_ptr_vector<>* p = &position.list->records;
  const mash_ptr_vector<>* o = &owner.list->records;

  struct {
    const char* name;
    const void* found;
  } cases[] = {
      {"delay", position.at<spawn_data_num>(0)},  // named on both: the position's
      {"anim", owner.at<spawn_data_str>(0)},
      {"Delay", nullptr},  // names differing only in case do not match
      {"dela", nullptr},
      {"delays", nullptr},
      {"", nullptr},
  };
  // "dela" and "delays" differ from "delay" by one character at the end, which rules out a prefix
  // match in either direction.
  for (const auto& c : cases) EXPECT_EQ(spawn_data_find_optional(p, o, c.name), c.found) << c.name;
  // Without a position list the owner's "delay" at index 1 is found, the record that the
  // position's one hid in the cases above.
  EXPECT_EQ(spawn_data_find_optional(nullptr, o, "delay"), owner.at<spawn_data_num>(1));
  EXPECT_EQ(spawn_data_find_optional(p, nullptr, "anim"), nullptr);
  EXPECT_EQ(spawn_data_find_optional(p, o, nullptr), nullptr);
  EXPECT_EQ(find_optional_data(nullptr, "delay"), nullptr);
  EXPECT_FALSE(has_any_optional_data(nullptr));

  // Through the live item that runs the instance: its position, then its
  // owner; an instance no live item runs has none.
  spawn_table_manager manager;
  spawn_table_manager* saved = g_spawn_table_manager;
  // The lookup by script instance takes no manager argument, so the global pointer has to lead to
  // this local manager while it is tested.
  g_spawn_table_manager = &manager;
  reserved_spawn_position at{};
  scripted_spawn_item item_owner;
  // Only count and data pointer are lent here; the elements stay with the loaded list. The cast is
  // needed because the two vectors are declared with different element types.
  at.spawn_data.count = p->count;
  at.spawn_data.data = reinterpret_cast<spawn_data_base**>(p->data);
  item_owner.spawn_data.count = o->count;
  item_owner.spawn_data.data = reinterpret_cast<spawn_data_base**>(o->data);
  active_scripted_spawn_item live;
  live.position = &at;
  live.owner = &item_owner;
  // The two words only provide two distinct addresses. No script instance exists there, so the
  // lookup may compare these pointers but must not read through them.
  uint32_t words[2] = {};
  auto* instance = reinterpret_cast<script_instance*>(&words[0]);
  auto* stranger = reinterpret_cast<script_instance*>(&words[1]);
  live.set_script_instance(instance);
  manager.selection.new_items = {&live};  // still starting: its constructor asks
  EXPECT_EQ(find_optional_data(instance, "delay"), position.at<spawn_data_num>(0));
  EXPECT_EQ(find_optional_data(instance, "anim"), owner.at<spawn_data_str>(0));
  EXPECT_TRUE(has_any_optional_data(instance));
  EXPECT_EQ(find_optional_data(stranger, "delay"), nullptr);
  EXPECT_FALSE(has_any_optional_data(stranger));
  // The live item is declared after the manager and so is destroyed first; emptying the list keeps
  // the manager from holding a pointer to a dead item.
  manager.selection.new_items.clear();
  // The vectors are the loaded lists': they must not free them.
  at.spawn_data.count = 0;
  at.spawn_data.data = nullptr;
  item_owner.spawn_data.count = 0;
  item_owner.spawn_data.data = nullptr;
  // Put back before the local manager goes out of scope, or later tests would reach a destroyed
  // object.
  g_spawn_table_manager = saved;
}

// ---- spawn locations ----

TEST(SpawnLocation, AStarNamesAFamilyAndAPlainNameItsOwnId) {
  entity_id_family* family = entity_id_family_find_or_add(mString("gang_member"));
  // The family outlives a single call, so its next number is read instead of assumed. If it is 4,
  // the two calls yield the hashes of "gang_member4" and "gang_member5" and leave 6.
  const uint32_t first = family->next_number;
  const uint32_t a = spawn_location_entity_id("gang_member*");
  const uint32_t b = spawn_location_entity_id("gang_member*");
  char text[32];
  std::snprintf(text, sizeof text, "gang_member%u", first);
  EXPECT_EQ(a, compute_string_hash(text));
  std::snprintf(text, sizeof text, "gang_member%u", first + 1);
  EXPECT_EQ(b, compute_string_hash(text));

  EXPECT_EQ(spawn_location_entity_id("gang_member"), compute_string_hash("gang_member"));
  EXPECT_EQ(spawn_location_entity_id("gang_member"), spawn_location_entity_id("gang_member"));
  // Three calls with the plain name lie between, and the number has still moved by only two: a
  // name without the star takes nothing from the family.
  EXPECT_EQ(family->next_number, first + 2);
}

TEST(SpawnNames, NormalizeLowersLettersAndTurnsSpacesIntoUnderscores) {
  // The digit and the underscore already present must come through unchanged, next to capitals and
  // spaces that change.
  char text[] = "Big Bad WOLF_9 z";
  spawn_name_normalize(text);
  EXPECT_STREQ(text, "big_bad_wolf_9_z");
}

// ---- hero damage ----

class SpawnHeroDamage : public ::testing::Test {
 protected:
  // The gathered time is shared by the whole process; a remainder left by another test would bring
  // the first hit forward.
  void SetUp() override { spawn_table_hero_damage_reset(); }
  void TearDown() override { spawn_table_hero_damage_reset(); }
};

// 35 frames of 0.1 s make 3.5 s. Rounding may stretch a second to 11 frames, yet three seconds
// then take 33 and a fourth needs about 40, so there are three hits of 50 either way.
TEST_F(SpawnHeroDamage, ThreeAndAHalfSecondsDealOneHundredFiftyFromBehind) {
  radius_damage_test::world w(1);
  entity* hero = w.add_hero({5, 1, 5});
  region_spawn_manager manager;

  // The same span runs first with the flag off. It must cause no hit, and time gathered here would
  // also upset the count of the second run.
  for (int i = 0; i < 35; ++i) manager.frame_advance(0.1f);
  EXPECT_TRUE(radius_damage_test::world::hits().empty());  // the flag is off

  manager.hero_damage = 1;
  for (int i = 0; i < 35; ++i) manager.frame_advance(0.1f);
  int32_t total = 0;
  for (const auto& h : radius_damage_test::world::hits()) {
    EXPECT_EQ(h.victim, hero->id);
    EXPECT_EQ(h.damage, 50);
    EXPECT_FLOAT_EQ(h.direction.z, -1.0f);  // the hero faces +z
    total += h.damage;
  }
  EXPECT_EQ(total, 150);
}

TEST(SpawnCombatIds, TheScriptDataTextElseTheDefault) {
  radius_damage_test::world w(1);
  entity* with_id = w.add_hero({0, 0, 0});
  create_script_data_interface_on_demand(with_id)->set_string(string_hash("Combat_ID"), "dvx_brute", 0);
  // This entity has script data but not the wanted value, while the third one gets no script data
  // here; both have to end at the default.
  entity* other_values = w.add_hero({5, 0, 0});
  create_script_data_interface_on_demand(other_values)->set_string(string_hash("Variant_ID"), "tall", 0);
  entity* without = w.add_hero({9, 0, 0});

  const string_hash saved = g_spawn_default_combat_id;
  // A default with a name of its own makes the fallback distinguishable from the ids set on the
  // entities.
  g_spawn_default_combat_id = string_hash("civilian");
  EXPECT_EQ(combat_id_of(with_id).value, compute_string_hash("dvx_brute"));
  EXPECT_EQ(combat_id_of(other_values).value, compute_string_hash("civilian"));
  EXPECT_EQ(combat_id_of(without).value, compute_string_hash("civilian"));
  EXPECT_EQ(combat_id_of(nullptr).value, compute_string_hash("civilian"));
  g_spawn_default_combat_id = saved;
}

// ---- spawn resources ----

TEST(SpawnResources, TypesAreThoseOfTheResourceTable) {
  // The header writes the type numbers out as constants. Looking each extension up in the resource
  // table catches a table whose order has moved away from them.
  EXPECT_EQ(resource_type_from_extension(".JSON_SPAWNPOINTS"), spawn_points_resource_type);
  EXPECT_EQ(resource_type_from_extension(".JSON_NEIGHBORHOODINFO"), neighborhood_info_resource_type);
  EXPECT_EQ(resource_type_from_extension(".JSON_SPAWNITEMS"), spawn_items_resource_type);
  EXPECT_EQ(resource_type_from_extension(".JSON_UPGRADES"), rpg_upgrades_resource_type);
}

}  // namespace
