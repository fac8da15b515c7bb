// The spawn table selection over a pack of written spawn tables: the
// registries built from the global table, the pools, pacing tables and
// no-spawn sets chosen for the neighbourhood by the rules' conditions (the
// act stands in as the world state), the quest and mission items, the
// pacing override and the nearest quest giver.

#include "entity/model/services/game_state.h"
#include "world/peds/spawn_tables/tables/spawn_table_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "fixtures/city/spawn/condition_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/mission_memory_test_support.h"

namespace {

using strings = std::vector<std::string>;

// The script name is derived from the item's name for whatever class is asked for, so "thug" gets
// "thug_script" and even the plain "bench" gets "bench_script". A max_active of 0, the default,
// means no live limit; the quest limit test depends on that reading.
spawn_item_desc item(const char* class_name, const char* name, uint32_t max_active = 0) {
  spawn_item_desc d;
  d.class_name = class_name;
  d.name = name;
  d.script_name = std::string(name) + "_script";
  d.max_active = max_active;
  return d;
}

// A rule that holds while the story is in the given act (1-based, as the
// conditions count it); 0: no condition, always.
spawn_condition_writer in_act(int act) {
  // An empty writer leaves the condition out of the image, and a rule without a condition holds in
  // every act.
  if (act == 0) return {};
  // The condition counts acts from 1 while missions.current_act counts from 0: in_act(2) holds
  // once a test sets current_act to 1, and a new mission manager stands in act one.
  const condition_desc c = condition_of("act", std::to_string(act), "=");
  // The condition is captured by value because the writer runs later, when the image is built and
  // this function's local is gone. The pointer handed on is to the lambda's own copy.
  return [c](mash_writer& w) { write_optional_condition(w, &c); };
}

// The argument order is not the order of work: a rule carries out its remove list before its add
// list. So rule({"vendor"}, {"ALL", "vendor"}) first empties the pools and then leaves vendor in
// the ambient one.
item_set_rule_desc rule(strings add, strings remove = {}, int act = 0) {
  return {"", "", std::move(add), std::move(remove), in_act(act)};
}

// The interval of 2 seconds differs on purpose from the 0 that a pacing override carries, so the
// two kinds of table cannot be mistaken for each other. The times not set here keep the defaults
// of the description.
spawn_pacing_table_desc pacing(const char* name, uint32_t min_count, uint32_t max_count, int act = 0) {
  spawn_pacing_table_desc p;
  p.first_name = name;
  p.min_count = min_count;
  p.max_count = max_count;
  p.spawn_interval = 2.0f;
  p.condition = in_act(act);
  return p;
}

// The set holds one sphere of radius 5 on the x axis. With centre_x 100 the point x = 101 lies
// inside, and x = 105 is exactly on the surface and counts as outside. Centres in one test must
// therefore stand well over 10 apart to tell the sets from each other.
no_spawn_set_desc no_spawn(const char* name, float centre_x, int act = 0) {
  spawn_record_desc zone{"no_spawn_point", std::string(name) + "_zone"};
  zone.vector = {centre_x, 0.0f, 0.0f};
  zone.number = 5.0f;
  return {name, "", {zone}, in_act(act)};
}

// Order and repeats are kept, so a comparison checks how often an item stands in a pool and in
// which sequence it came there. A null entry is shown as text instead of being read. It serves
// both the plain pools and the cross-neighbourhood lists, whose element types differ.
template <class T>
strings names_of(const std::vector<T*>& pool) {
  strings out;
  for (const T* i : pool) out.push_back(i != nullptr ? i->name.c_str() : "<null>");
  return out;
}

// The name must match in full, and arguments follow it after one space, as in
// "region_pack_manager::retire_all 0". The whole log since SetUp cleared it is searched, so counts
// add up over all the updates of a test.
std::vector<std::string> engine_calls_named(const std::string& name) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == name) out.push_back(r.args.empty() ? r.call : r.call + " " + r.args);
  return out;
}

// The neighbourhood names the region spawn manager answers with, as its
// tracking would leave them.
struct neighbourhood_names {
  // These must outlive the calls that use them: the region spawn manager is given their addresses,
  // not copies. Moving the hero rewrites the names in place, and a pointer that stays the same may
  // thus stand for another neighbourhood.
  district_neighborhood_definition hood;
  district_neighborhood_definition meta;
  neighborhood_set set{};
};

struct hero_services {
  static inline entity*& hero = g_game_state.hero;  // the record's, while a test runs
  // Only the hero is cleared in the copy; every other service stays as it is in the current
  // record, because the code under test may reach for them.
  static game_state_record state() {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }
};

class SpawnTableSelection : public ::testing::Test {
 protected:
  // The handler table is emptied before the spawn table handlers go in, and the mission manager is
  // put between missions because the pools are rebuilt in no other state. The call log is cleared
  // last, so that calls made during the set-up are not counted by a test.
  void SetUp() override {
    entity_handle_table_init();
    resource_handler_table_reset();
    install_spawn_table_resource_handlers();
    spawn_table_classes_ready();
    saved_missions = g_mission_manager;
    missions.state = ms_between_missions;  // past its start-up wait
    g_mission_manager = &missions;
    saved_spawn_manager = g_region_spawn_manager;
    manager = std::make_unique<region_spawn_manager>();
    g_region_spawn_manager = manager.get();
    ASSERT_NE(g_spawn_table_manager, nullptr);
    ASSERT_NE(g_region_pack_manager, nullptr);
    platform::call_log_clear();
  }
  // The pack goes first, while its resource handlers are still installed, since their release is
  // what empties the registries and makes the selection forget its tables. The global mission
  // manager must be put back here because the one it points at is a member and dies with the
  // fixture.
  void TearDown() override {
    unload();
    manager.reset();
    g_region_spawn_manager = saved_spawn_manager;
    g_mission_manager = saved_missions;
    hero_services::hero = nullptr;
    resource_handler_table_reset();
    entity_handle_table_free();
  }

  // The tests work on the selection inside the global manager and not on one of the fixture's own.
  // Pointers to a test's local objects must be taken out of it before the test ends, as is done
  // with quest_givers.
  spawn_table_selection& selection() { return g_spawn_table_manager->selection; }

  // The global table names the given neighbourhood tables and the item
  // collections; all go into one pack that stays the current context.
  void load(const std::vector<spawn_item_collection_desc>& hoods,
            const std::vector<static_spawn_item_collection_desc>& item_lists, spawn_table_interface_desc g = {}) {
    // Each table and item list is filed under a hash made from its index, such as "hood_table_0",
    // and the same hash is pushed into the global table, which is how that table refers to it. The
    // description is taken by value, so these additions do not reach the caller's. The order of
    // the arguments becomes the order of the tables, which decides between two tables of one name.
    pack_writer p;
    for (size_t i = 0; i < hoods.size(); ++i) {
      const uint32_t h = compute_string_hash(("hood_table_" + std::to_string(i)).c_str());
      g.item_collections.push_back(h);
      p.add_hashed(h, spawn_item_collection_resource_type, spawn_item_collection_image(hoods[i]));
    }
    for (size_t i = 0; i < item_lists.size(); ++i) {
      const uint32_t h = compute_string_hash(("items_" + std::to_string(i)).c_str());
      g.static_item_collections.push_back(h);
      p.add_hashed(h, spawn_items_resource_type, static_spawn_item_collection_image(item_lists[i]));
    }
    p.add_hashed(compute_string_hash("global"), spawn_table_resource_type, spawn_table_interface_image(g));
    pack = std::make_unique<pack_test::loaded_pack>(p);
    {
      resource_context_scope loading(&pack->slot);
      pack->load_in_steps();
    }
    // The scope used for the loading has ended by now. This second one is held until unload, so
    // that load_tables, and whatever the test looks up afterwards, finds the pack current.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    selection().load_tables();
  }
  // The scope is dropped before the pack because it points at the pack's slot. The null test lets
  // a test unload by itself and TearDown do so again, and covers tests that load nothing.
  void unload() {
    scope.reset();
    if (pack != nullptr) pack->unload_in_steps();
    pack.reset();
  }

  // Where the hero stands as the spawn manager names it ("" for none).
  void stand_in(const char* hood, const char* set = "default", const char* meta = "") {
    // An empty name sets the pointer to null, which means no neighbourhood at all and not one
    // whose name is empty. The set is "default" unless a test says otherwise, so a table of that
    // name takes part without being mentioned. Nothing is chosen again until
    // update_for_neighborhood is called.
    names.hood.name = hood;
    names.set.name = set;
    names.meta.name = meta;
    manager->current_neighborhood = *hood != 0 ? &names.hood : nullptr;
    manager->current_set = *set != 0 ? &names.set : nullptr;
    manager->current_meta_neighborhood = *meta != 0 ? &names.meta : nullptr;
  }

  mission_manager missions;
  mission_manager* saved_missions = nullptr;
  region_spawn_manager* saved_spawn_manager = nullptr;
  std::unique_ptr<region_spawn_manager> manager;
  std::unique_ptr<pack_test::loaded_pack> pack;
  // Declared after the pack, so it is destroyed before it: the scope refers to the slot inside the
  // pack.
  std::unique_ptr<resource_context_scope> scope;
  neighbourhood_names names;
};

// One item of each kind the type tests tell apart.
static_spawn_item_collection_desc every_kind() {
  static_spawn_item_collection_desc c;
  spawn_item_desc dice = item("random_scripted_spawn_item", "dice");
  dice.chance = 2.0f;  // always, whatever the draw
  // None of the special type tests picks out thug, cop, vendor or bench, so these four end in the
  // ambient pool. The other four go one each to the random, friendly, always-on and
  // cross-neighbourhood lists.
  c.items = {item("scripted_spawn_item", "thug"),       item("scripted_spawn_item", "cop"),
             item("scripted_spawn_item", "vendor"),     dice,
             item("friendly_spawn_item", "pal"),        item("always_on_scripted_spawn_item", "guard"),
             item("cross_neighborhood_spawn", "trek"),  item("static_spawn_item", "bench")};
  return c;
}

// The name is the text that the look-up compares exactly. The same field serves for a
// neighbourhood, a set, a meta neighbourhood and the hard-coded table, so one helper writes all
// four.
spawn_item_collection_desc table_named(const char* name, std::vector<item_set_rule_desc> rules) {
  spawn_item_collection_desc t;
  t.neighborhood = name;
  t.item_rules = std::move(rules);
  return t;
}

TEST_F(SpawnTableSelection, RegistriesHoldEveryLoadedItemListAndCollectionAndALaterNameWins) {
  static_spawn_item_collection_desc first;
  first.items = {item("scripted_spawn_item", "thug"), item("scripted_spawn_item", "cop")};
  static_spawn_item_collection_desc second;
  second.items = {item("friendly_spawn_item", "thug")};
  spawn_table_interface_desc g;
  // Both collections are called "gang" and differ only in their flags. Finding "blue" below shows
  // that the later one replaced the earlier, and that the flags of the two were not merged.
  g.flag_collections = {{"entity_flag_collection", "gang", {"red"}}, {"entity_flag_collection", "gang", {"blue"}}};
  spawn_point_list_collection_desc roofs;
  roofs.lists = {{"roof", {}}, {"yard", {}}};
  // load() has no place for point lists, so the pack is written by hand here. The hash pushed into
  // the global table must be the one the list collection is filed under, or the table would refer
  // to nothing.
  g.spawn_point_collections = {compute_string_hash("roofs")};
  {
    // The point lists come along in the same pack.
    pack_writer p;
    const uint32_t r = compute_string_hash("roofs");
    p.add_hashed(r, spawn_points_resource_type, spawn_point_list_collection_image(roofs));
    for (size_t i = 0; i < 2; ++i) {
      const uint32_t h = compute_string_hash(("items_" + std::to_string(i)).c_str());
      g.static_item_collections.push_back(h);
      p.add_hashed(h, spawn_items_resource_type, static_spawn_item_collection_image(i == 0 ? first : second));
    }
    p.add_hashed(compute_string_hash("global"), spawn_table_resource_type, spawn_table_interface_image(g));
    pack = std::make_unique<pack_test::loaded_pack>(p);
    resource_context_scope loading(&pack->slot);
    pack->load_in_steps();
  }
  scope = std::make_unique<resource_context_scope>(&pack->slot);
  selection().load_tables();
  ASSERT_NE(selection().tables, nullptr);

  static_spawn_item* thug = selection().spawn_item_registry_find("thug");
  ASSERT_NE(thug, nullptr);
  // Both collections have a "thug", a scripted item in the first and a friendly one in the second.
  // Their class is the only thing that tells which of them the registry kept.
  EXPECT_TRUE(thug->is_friendly()) << "the later collection's item of the name";
  EXPECT_NE(selection().spawn_item_registry_find("cop"), nullptr);
  EXPECT_EQ(selection().spawn_item_registry_find("Cop"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(selection().spawn_item_registry_find("nobody"), nullptr);
  ASSERT_NE(selection().find_flag_collection("gang"), nullptr);
  EXPECT_EQ(texts_of(static_cast<entity_flag_collection*>(selection().find_flag_collection("gang"))->flags),
            strings{"blue"});
  ASSERT_NE(selection().find_spawn_point_list("yard"), nullptr);
  EXPECT_STREQ(selection().find_spawn_point_list("yard")->name.c_str(), "yard");

  // The release of the tables empties the registries and the selection
  // forgets them, so nothing reads the freed items.
  unload();
  EXPECT_EQ(selection().tables, nullptr);
  EXPECT_EQ(selection().spawn_item_registry_find("cop"), nullptr);
  EXPECT_EQ(selection().find_flag_collection("gang"), nullptr);
  EXPECT_EQ(selection().find_spawn_point_list("yard"), nullptr);
}

// The pack does carry a collection of spawn items, but nothing named "global" refers to it. The
// registries are filled only by way of the global table, so loaded items alone give the selection
// nothing.
TEST_F(SpawnTableSelection, WithoutAGlobalTableNothingIsSelected) {
  pack_writer p;
  p.add_hashed(compute_string_hash("items_0"), spawn_items_resource_type, static_spawn_item_collection_image(every_kind()));
  pack = std::make_unique<pack_test::loaded_pack>(p);
  {
    resource_context_scope loading(&pack->slot);
    pack->load_in_steps();
  }
  scope = std::make_unique<resource_context_scope>(&pack->slot);
  selection().load_tables();
  EXPECT_EQ(selection().tables, nullptr);
  stand_in("hood_a");
  // The null entry is only a mark to be counted. It can stand in the pool because an update
  // without tables returns before it reads or clears anything.
  selection().ambient_pool.push_back(nullptr);  // a pool that would be cleared
  selection().update_for_neighborhood();
  EXPECT_EQ(selection().ambient_pool.size(), 1u) << "not even cleared";
  EXPECT_TRUE(engine_calls_named("region_pack_manager::update_pack_selection").empty());
}

// The check for a name already present looks at the ambient pool alone. The second "thug" is
// therefore skipped, while "dice" stands among the random candidates and is added twice. "trek"
// stays single although the ambient pool does not hold it, so the cross-neighbourhood list has a
// check of its own. "nobody" is in no registry and is passed over.
TEST_F(SpawnTableSelection, ItemsGoToThePoolTheirTypeTestsChoose) {
  load({table_named("hood_a", {rule({"thug", "dice", "pal", "guard", "trek", "bench", "nobody", "thug", "dice",
                                     "trek"})})},
       {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  EXPECT_EQ(names_of(selection().ambient_pool), (strings{"thug", "bench"})) << "a name the pool holds is skipped";
  EXPECT_EQ(names_of(selection().random_candidates), (strings{"dice", "dice"}));
  EXPECT_EQ(names_of(selection().friendly_pool), strings{"pal"});
  EXPECT_EQ(names_of(selection().always_on_items), strings{"guard"});
  EXPECT_EQ(names_of(selection().cross_neighborhood_items), strings{"trek"}) << "listed once";
  EXPECT_EQ(engine_calls_named("region_pack_manager::update_pack_selection").size(), 1u);
}

TEST_F(SpawnTableSelection, AllInARemoveListEmptiesThePoolsEndsThatListAndTheAddListStillApplies) {
  load({table_named("hood_a", {rule({"thug", "cop", "dice", "pal", "guard", "trek"}),
                               rule({"vendor"}, {"ALL", "vendor"})})},
       {every_kind()});
  stand_in("hood_a");
  // Pushed straight into the pool, without add_quest_item, so that only the clearing is tested.
  // The update empties the pools twice here, once at its start and once at "ALL", and the quest
  // pool must come through both.
  selection().quest_pool.push_back(selection().spawn_item_registry_find("cop"));
  selection().update_for_neighborhood();
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"vendor"}) << "the rest of the remove list is ignored";
  EXPECT_TRUE(selection().random_candidates.empty());
  EXPECT_TRUE(selection().friendly_pool.empty());
  EXPECT_TRUE(selection().always_on_items.empty());
  EXPECT_TRUE(selection().cross_neighborhood_items.empty());
  EXPECT_EQ(names_of(selection().quest_pool), strings{"cop"}) << "the quest lists keep theirs";
}

// One remove list reaches all five places, whatever pool the type tests chose for an item. "cop"
// is not named and stays, which shows that the pools were not simply emptied; "nobody" matches
// nothing and changes nothing.
TEST_F(SpawnTableSelection, ARemovedNameLeavesEveryPoolItStandsIn) {
  load({table_named("hood_a", {rule({"thug", "cop", "dice", "pal", "guard", "trek"}),
                               rule({}, {"thug", "dice", "pal", "guard", "trek", "nobody"})})},
       {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"cop"});
  EXPECT_TRUE(selection().random_candidates.empty());
  EXPECT_TRUE(selection().friendly_pool.empty());
  EXPECT_TRUE(selection().always_on_items.empty());
  EXPECT_TRUE(selection().cross_neighborhood_items.empty());
}

// The neighbourhood's table, then the set's, then the meta
// neighbourhood's, then "cross_neighborhood_hard_coded": each pass works on
// what the one before left.
TEST_F(SpawnTableSelection, TheSetMetaAndHardCodedTablesFollowTheNeighbourhoodsInThatOrder) {
  // The ambient pool after each pass: thug, cop from the neighbourhood; cop, vendor after the set
  // removes thug; vendor, thug after the meta table removes cop and adds thug again; thug, bench
  // after the hard-coded table removes vendor. Any other order of the passes would end
  // differently. trek goes to the cross-neighbourhood list.
  load({table_named("hood_a", {rule({"thug", "cop"})}), table_named("default", {rule({"vendor"}, {"thug"})}),
        table_named("uptown", {rule({"thug"}, {"cop"})}),
        table_named("cross_neighborhood_hard_coded", {rule({"trek", "bench"}, {"vendor"})}),
        table_named("hood_a", {rule({"pal"})})},  // a second table of the name is never used
       {every_kind()});
  stand_in("hood_a", "default", "uptown");
  selection().update_for_neighborhood();
  EXPECT_EQ(names_of(selection().ambient_pool), (strings{"thug", "bench"}));
  EXPECT_EQ(names_of(selection().cross_neighborhood_items), strings{"trek"});
  EXPECT_TRUE(selection().friendly_pool.empty()) << "the first table of a name wins";

  // A neighbourhood without a table of its own still empties the pools;
  // only the other passes add.
  stand_in("hood_z", "", "");
  selection().update_for_neighborhood();
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"bench"});
}

// The rule of the hard-coded table has no condition, yet bench is not added either: without a
// current neighbourhood the update empties the pools, retires the region packs and stops before
// the passes. The single logged call also shows that the update inside hood_a retired nothing.
TEST_F(SpawnTableSelection, OutsideEveryNeighbourhoodThePacksGoAndThePoolsStayEmpty) {
  load({table_named("hood_a", {rule({"thug"})}), table_named("cross_neighborhood_hard_coded", {rule({"bench"})})},
       {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  ASSERT_EQ(names_of(selection().ambient_pool), (strings{"thug", "bench"}));
  stand_in("");
  selection().update_for_neighborhood();
  EXPECT_TRUE(selection().ambient_pool.empty());
  EXPECT_EQ(engine_calls_named("region_pack_manager::retire_all"), strings{"region_pack_manager::retire_all 0"});
}

TEST_F(SpawnTableSelection, DuringAMissionOnlyTheQuestGiversChooseAgain) {
  load({table_named("hood_a", {rule({"thug"})})}, {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  quest_giver_descriptor d;
  static_quest_giver_location here;
  here.position = vector3d(3.0f, 0.0f, 4.0f);
  d.locations.push_back(&here);
  quest_giver_record g;
  g.entry = &d;
  // The list now points at an object on this test's stack. It has to be cleared at the end of the
  // test, before the record is destroyed, because the selection lives on.
  selection().quest_givers = {&g};
  missions.state = ms_in_mission;
  // hood_b has no table, so a rebuild would have emptied the pool. That thug is still there proves
  // the pools were not touched, whereas the giver's location and cached position show that the
  // first part of the update did run.
  stand_in("hood_b");
  selection().update_for_neighborhood();
  EXPECT_EQ(g.location, &here);
  EXPECT_EQ(g.cached_position.x, 3.0f);
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"thug"}) << "the pools are left as they were";
  selection().quest_givers.clear();
}

// Two pacing tables or no-spawn sets that both hold: the later one is in
// force; a neighbourhood whose rules all fail keeps the earlier choice.
TEST_F(SpawnTableSelection, TheLastHoldingPacingTableAndNoSpawnSetWinAndStayUntilAnotherHolds) {
  spawn_item_collection_desc a = table_named("hood_a", {});
  // In act one "calm" and "busy" both hold and the later, "busy", is taken; "act_two" fails. In
  // act two all three hold and the last wins again. The no-spawn sets below follow the same
  // pattern, with zones at x = 0, 100 and 200.
  a.pacing_tables = {pacing("calm", 1, 3), pacing("busy", 4, 9), pacing("act_two", 7, 8, 2)};
  a.no_spawn_sets = {no_spawn("plaza", 0.0f), no_spawn("park", 100.0f), no_spawn("act_two", 200.0f, 2)};
  // Everything in this table asks for act three, which the test does not reach. Moving here
  // therefore separates what is cleared at each rebuild, the pools, from what lasts until another
  // rule holds, the pacing table and the no-spawn set.
  spawn_item_collection_desc b = table_named("hood_b", {rule({"thug"}, {}, 3)});
  b.pacing_tables = {pacing("never", 0, 0, 3)};
  b.no_spawn_sets = {no_spawn("never", 300.0f, 3)};
  load({a, b}, {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  ASSERT_NE(selection().current_pacing_table, nullptr);
  EXPECT_STREQ(selection().current_pacing_table->first_name.c_str(), "busy");
  EXPECT_EQ(selection().pacing_table_in_force(), selection().current_pacing_table);
  ASSERT_NE(selection().current_no_spawn_set, nullptr);
  EXPECT_STREQ(selection().current_no_spawn_set->first_name.c_str(), "park");
  EXPECT_TRUE(selection().is_in_no_spawn_zone(vector3d(101.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(selection().is_in_no_spawn_zone(vector3d(1.0f, 0.0f, 0.0f))) << "the earlier set is not in force";
  EXPECT_FALSE(selection().is_in_no_spawn_zone(vector3d(105.0f, 0.0f, 0.0f))) << "a point on the sphere is outside";

  missions.current_act = 1;  // act two
  selection().update_for_neighborhood();
  EXPECT_STREQ(selection().current_pacing_table->first_name.c_str(), "act_two");
  EXPECT_STREQ(selection().current_no_spawn_set->first_name.c_str(), "act_two");

  stand_in("hood_b");
  selection().update_for_neighborhood();
  EXPECT_STREQ(selection().current_pacing_table->first_name.c_str(), "act_two") << "kept";
  EXPECT_STREQ(selection().current_no_spawn_set->first_name.c_str(), "act_two") << "kept";
  EXPECT_TRUE(selection().ambient_pool.empty());

  // A script's named zone counts as well as the set's.
  selection().no_spawn_zones.add("gate", make_sphere_zone("gate", vector3d(-50.0f, 0.0f, 0.0f), 2.0f));
  // The point lies 1 from the centre of the script's sphere of radius 2 and far from the set's
  // zone at x = 200, so only the named zone can answer. The next check is the reverse case.
  EXPECT_TRUE(selection().is_in_no_spawn_zone(vector3d(-50.0f, 1.0f, 0.0f)));
  EXPECT_TRUE(selection().is_in_no_spawn_zone(vector3d(201.0f, 0.0f, 0.0f)));
}

// Any rule that holds drops every respawn record, however near; the hard-
// coded table's rules do not count.
TEST_F(SpawnTableSelection, EveryRespawnRecordIsDroppedWheneverARuleHolds) {
  load({table_named("hood_a", {rule({"thug"}, {}, 2)}), table_named("default", {}),
        table_named("cross_neighborhood_hard_coded", {rule({"bench"})})},
       {every_kind()});
  spawn_table_manager& stm = *g_spawn_table_manager;
  // Builds a respawn record as a despawn would leave it, with its position listed under the owned
  // or the borrowed ones and a saved state that owns one value. position_was_borrowed must agree
  // with the list used, since it decides whether the position is freed when the record is dropped.
  auto add_record = [&](bool owned) {
    auto* at = new reserved_spawn_position{};
    (owned ? stm.owned_positions : stm.borrowed_positions).push_back(at);
    auto* r = new spawn_respawn_record;
    r->position = at;
    r->item = selection().spawn_item_registry_find("thug");
    r->position_was_borrowed = owned ? 0 : 1;
    r->saved_state = new spawn_persistence_record;
    r->saved_state->values.emplace("stage", new persistence_num(2.0f));
    selection().respawn_records.push_back(r);
    return at;
  };
  add_record(true);
  reserved_spawn_position* borrowed = add_record(false);
  stand_in("hood_a");
  // bench does come in through the hard-coded table, so a rule has held, but that table is left
  // out of the decision. Both records must survive this update.
  selection().update_for_neighborhood();  // act one: no rule of the neighbourhood holds
  EXPECT_EQ(selection().respawn_records.size(), 2u);
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"bench"});

  missions.current_act = 1;
  selection().update_for_neighborhood();
  EXPECT_TRUE(selection().respawn_records.empty());
  EXPECT_TRUE(stm.owned_positions.empty()) << "released and freed";
  EXPECT_TRUE(stm.borrowed_positions.empty()) << "only unlisted";
  // Dropping the record only unlisted this position, as the manager does not own it, so the test
  // frees it. The owned one was freed with its record and must not be touched again.
  delete borrowed;

  // The set's table with a holding rule drops them too.
  add_record(true);
  missions.current_act = 0;
  unload();
  // The neighbourhood's table has no rules now, and the set's has one that neither adds nor
  // removes anything. It holds because it has no condition, and a holding rule is enough to drop
  // the records even when it changes no pool.
  load({table_named("hood_a", {}), table_named("default", {rule({})})}, {every_kind()});
  selection().update_for_neighborhood();
  EXPECT_TRUE(selection().respawn_records.empty());
}

// Random candidates whose update answers yes join the ambient pool on every
// such update, however often they stand there already, until the pools clear.
TEST_F(SpawnTableSelection, RandomItemsJoinTheAmbientPoolAtEachTrueUpdateUntilThePoolsClear) {
  load({table_named("hood_a", {rule({"dice", "thug"})})}, {every_kind()});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  // Random items share one timer between them, which an earlier test may have moved on. It is
  // reset so that the first update starts from a known point.
  random_scripted_spawn_item::reset_shared_timer();
  // The chance of 2 makes every draw succeed, so two updates add two entries of dice and the
  // candidate itself stays listed. thug comes first because the rule put it into the pool
  // directly, before any update ran.
  selection().update_pool_items(1.0f);
  selection().update_pool_items(1.0f);
  EXPECT_EQ(names_of(selection().ambient_pool), (strings{"thug", "dice", "dice"}));
  EXPECT_EQ(names_of(selection().random_candidates), strings{"dice"});
  selection().clear_pools();
  EXPECT_TRUE(selection().ambient_pool.empty());
  EXPECT_TRUE(selection().random_candidates.empty());
  // Clearing took the candidate list as well as the pool, so there is nothing left whose update
  // could bring dice back.
  selection().update_pool_items(1.0f);
  EXPECT_TRUE(selection().ambient_pool.empty());
}

// A meta item drawn from the pools picks its child among the items of the
// loaded tables: a meta child is an attempt lost.
TEST_F(SpawnTableSelection, AMetaItemsChildrenAreFoundAmongTheLoadedItems) {
  static_spawn_item_collection_desc c = every_kind();
  spawn_item_desc crowd = item("meta_spawn_item", "crowd");
  // With a single child the pick has one possible outcome, whatever the draw. "loop" is built the
  // same way, but its one child is itself a meta item, so its pick gives null and does not go on
  // down to thug.
  crowd.child_items = {"thug"};
  spawn_item_desc loop = item("meta_spawn_item", "loop");
  loop.child_items = {"crowd"};
  c.items.push_back(crowd);
  c.items.push_back(loop);
  load({table_named("hood_a", {rule({"crowd", "loop"})})}, {c});
  stand_in("hood_a");
  selection().update_for_neighborhood();
  ASSERT_EQ(names_of(selection().ambient_pool), (strings{"crowd", "loop"}));
  auto* meta = static_cast<meta_spawn_item*>(selection().ambient_pool[0]);
  EXPECT_EQ(meta->pick_child(selection().items), selection().spawn_item_registry_find("thug"));
  auto* chain = static_cast<meta_spawn_item*>(selection().ambient_pool[1]);
  EXPECT_EQ(chain->pick_child(selection().items), nullptr) << "a meta item's meta child fails the pick";
}

TEST_F(SpawnTableSelection, TheQuestShareAndLimitFollowTheQuestItems) {
  static_spawn_item_collection_desc c;
  c.items = {item("scripted_spawn_item", "two", 2),        item("always_on_scripted_spawn_item", "three", 3),
             item("scripted_spawn_item", "free", 0),       item("cross_neighborhood_spawn", "trek"),
             item("cross_neighborhood_spawn", "walk"),     item("friendly_spawn_item", "pal", 4),
             item("static_spawn_item", "bench")};
  // No neighbourhood tables are needed: quest items are looked up by name in the registry, which
  // the item list alone fills.
  load({}, {c});
  spawn_table_selection& s = selection();

  // Only cross-neighbourhood quest items: no share, but counted.
  s.add_quest_item("trek");
  s.add_quest_item("walk");
  EXPECT_EQ(s.quest_share, 0.0f);
  EXPECT_EQ(s.quest_limit, 2u);
  s.remove_quest_item("trek");
  s.remove_quest_item("walk");

  struct step {
    const char* add;
    const char* remove;
    float share;
    uint32_t limit;
    uint8_t unlimited;
  };
  // Each step builds on the one before, so the order matters. The limit is a sum over what is
  // listed: two gives 2, three makes it 5, a second two makes it 7, and removals bring it back to
  // 5 and then 3. At the end three is still always on and keeps the limit at 3, but the share
  // falls to 0 because it depends on the drawing pool alone.
  const step steps[] = {
      {"two", nullptr, 0.5f, 2, 0},
      {"three", nullptr, 0.5f, 5, 0},  // an always-on quest item counts toward the limit
      {"bench", nullptr, 0.5f, 5, 0},  // not scripted: no limit of its own
      {"pal", nullptr, 0.5f, 5, 0},    // friendly: into the friendly pool, not counted
      {"nobody", nullptr, 0.5f, 5, 0},
      {"free", nullptr, 0.5f, 5, 1},   // a scripted item without a limit lifts it
      {"two", nullptr, 0.5f, 7, 1},
      {nullptr, "two", 0.5f, 5, 1},    // only the first of the name goes
      {nullptr, "free", 0.5f, 5, 0},
      {nullptr, "two", 0.5f, 3, 0},
      {nullptr, "bench", 0.0f, 3, 0},  // the pool is empty: no share left
  };
  for (const step& st : steps) {
    if (st.add != nullptr) s.add_quest_item(st.add);
    if (st.remove != nullptr) s.remove_quest_item(st.remove);
    const std::string what = std::string(st.add != nullptr ? "add " : "remove ") + (st.add ? st.add : st.remove);
    EXPECT_EQ(s.quest_share, st.share) << what;
    EXPECT_EQ(s.quest_limit, st.limit) << what;
    EXPECT_EQ(s.quest_unlimited, st.unlimited) << what;
  }
  EXPECT_EQ(names_of(s.quest_always_on_items), strings{"three"});
  EXPECT_TRUE(s.quest_cross_neighborhood_items.empty());
  // Adding a friendly quest item puts it into the friendly pool, but removing a quest item
  // searches only the quest lists. The call therefore finds nothing to take out.
  s.remove_quest_item("pal");
  EXPECT_EQ(names_of(s.friendly_pool), strings{"pal"}) << "a friendly quest item stays until the pools clear";
  s.clear_all_pools();
  EXPECT_EQ(names_of(s.friendly_pool), strings{"pal"}) << "not even then: only clear_pools takes it";
  EXPECT_TRUE(s.quest_always_on_items.empty());
}

TEST_F(SpawnTableSelection, MissionItemsArePushedWithoutACheckAndPoppedOnceEach) {
  load({}, {every_kind()});
  spawn_table_selection& s = selection();
  s.push_mission_item("thug");
  s.push_mission_item("thug");
  s.push_mission_item("cop");
  s.push_mission_item("nobody");
  EXPECT_EQ(names_of(s.ambient_pool), (strings{"thug", "thug", "cop"}));
  // A pop takes out one entry, the first of the name, so pushes and pops have to be paired.
  // Popping a name that is not in the pool leaves the other entries alone.
  s.pop_mission_item("thug");
  s.pop_mission_item("vendor");  // not in the pool
  EXPECT_EQ(names_of(s.ambient_pool), (strings{"thug", "cop"}));
}

// A mission's scripted item brings its script pack: the push asks the pack
// memory for it, for the running mission, unless the pack is held already;
// the pop gives it back only while it is held. A static item, a scripted one
// without a script name and a meta item ask for nothing.
class MissionItemPacks : public mission_memory_test::fixture {
 protected:
  // The items are made by hand and put directly into the registry of the selection; no spawn
  // tables are loaded, because pushing and popping need only the look-up by name. The running
  // mission's name is written in mixed case so the test can show that the pack memory keeps it in
  // lower case.
  void SetUp() override {
    fixture::SetUp();
    add_pack("thug_script");
    start_partitions();
    thug.name = "thug";
    thug.script_name = "thug_script";
    nameless.name = "nameless";
    bench.name = "bench";
    crowd.name = "crowd";
    for (static_spawn_item* i : std::initializer_list<static_spawn_item*>{&thug, &nameless, &bench, &crowd})
      picks.items.add(i);
    saved_missions = g_mission_manager;
    missions.state = ms_in_mission;
    missions.running.name = "Bank_Job";
    g_mission_manager = &missions;
  }
  void TearDown() override {
    g_mission_manager = saved_missions;
    fixture::TearDown();
  }
  // Packs load and unload over several steps, so what is held may be judged only after partition 3
  // has settled. The result must be asserted; false means that the wait ended without it settling.
  bool settle() {
    return pump_until([] { return resource_partition_get(3)->streamer.is_settled(); });
  }
  size_t slots_of_3() { return resource_partition_get(3)->slots.size(); }

  scripted_spawn_item thug;
  scripted_spawn_item nameless;
  static_spawn_item bench;
  meta_spawn_item crowd;
  // Declared after the items its registry and pool point at, so it is destroyed before them. It
  // does not free them, which is what lets them be plain members.
  spawn_table_selection picks;
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
};

TEST_F(MissionItemPacks, AScriptedItemsPackComesWithItsPushAndGoesWithItsPop) {
  const size_t slots = slots_of_3();
  for (const char* plain : {"bench", "nameless", "crowd"}) picks.push_mission_item(plain);
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_EQ(slots_of_3(), slots) << "no pack asked for";
  // The request is counted as in flight at once, but the pack is held only after it has settled.
  // The second push comes after that point, finds the pack held and starts no further load, though
  // the item still enters the pool again.
  picks.push_mission_item("thug");
  EXPECT_EQ(manager.current_name, "bank_job");
  EXPECT_EQ(manager.in_flight, 1);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(manager.holds_script_pack("thug_script"));
  const size_t held = slots_of_3();
  picks.push_mission_item("thug");  // held already: no second load
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_EQ(slots_of_3(), held);
  EXPECT_EQ(names_of(picks.ambient_pool), (strings{"bench", "nameless", "crowd", "thug", "thug"}));
  // The pack goes with the first pop although another thug still stands in the pool: pushes are
  // not counted against the pack. The second pop then only takes its entry out of the pool.
  picks.pop_mission_item("thug");
  EXPECT_EQ(manager.in_flight, 1);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(manager.holds_script_pack("thug_script"));
  picks.pop_mission_item("thug");  // no longer held: nothing to give back
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_EQ(names_of(picks.ambient_pool), (strings{"bench", "nameless", "crowd"}));
}

TEST_F(SpawnTableSelection, APacingOverrideIsInForceWhileItExists) {
  spawn_item_collection_desc a = table_named("hood_a", {});
  a.pacing_tables = {pacing("calm", 1, 3)};
  load({a}, {every_kind()});
  stand_in("hood_a");
  spawn_table_selection& s = selection();
  s.update_for_neighborhood();
  const spawn_pacing_table* chosen = s.current_pacing_table;
  ASSERT_NE(chosen, nullptr);

  s.set_pacing_override(true, 2, 6, 10.0f, 20.0f, 30.0f, 4);
  const spawn_pacing_table* o = s.pacing_table_in_force();
  ASSERT_NE(o, chosen);
  ASSERT_EQ(o, s.pacing_override);
  EXPECT_EQ(o->min_count, 2u);
  EXPECT_EQ(o->max_count, 6u);
  EXPECT_EQ(o->ramp_time, 10.0f);
  EXPECT_EQ(o->rest_time, 20.0f);
  EXPECT_EQ(o->hold_time, 30.0f);
  EXPECT_EQ(o->completions_to_rest, 4u);
  EXPECT_EQ(o->spawn_interval, 0.0f);
  EXPECT_EQ(o->condition, nullptr);
  EXPECT_TRUE(o->first_name.empty());

  // Turned on again: the same table takes the new figures.
  s.set_pacing_override(true, 1, 1, 0.0f, 0.0f, 0.0f, 0);
  // The override is changed in place and not made anew, so a pointer taken while it is on sees the
  // new figures. The rules go on choosing the table beneath it, and that choice comes into force
  // as soon as the override goes.
  EXPECT_EQ(s.pacing_table_in_force(), o);
  EXPECT_EQ(o->max_count, 1u);
  s.update_for_neighborhood();
  EXPECT_EQ(s.pacing_table_in_force(), o) << "the rules choose under it";

  // Turning it off frees the override, so o must not be read after this line. The figures passed
  // along have no effect then.
  s.set_pacing_override(false, 0, 0, 0.0f, 0.0f, 0.0f, 0);
  EXPECT_EQ(s.pacing_override, nullptr);
  EXPECT_EQ(s.pacing_table_in_force(), chosen);
}

// ---- the quest givers ----

class NearestQuestGiver : public SpawnTableSelection {
 protected:
  // The hero stands 50 above the givers, which are all placed at height 0. Were height counted,
  // the distances worked out in the tests would not hold. The hero is set after the base set-up,
  // and the base tear-down clears it again.
  void SetUp() override {
    SpawnTableSelection::SetUp();
    hero_entity = std::make_unique<entity>(string_hash("selection_hero"), 0);
    hero_services::hero = hero_entity.get();
    hero().set_rel_position(vector3d(0.0f, 50.0f, 0.0f));
  }
  // Record and descriptor are linked both ways, because removal starts from the descriptor and
  // follows its link to the record. The record is made with new since removal deletes it;
  // descriptors and locations belong to the fixture and keep their addresses when its vectors
  // grow. choose_location must run after the entry is set, as it takes the location from there.
  quest_giver_record* giver(float x, float z, bool present = true, bool special = false) {
    auto& loc = locations.emplace_back(std::make_unique<static_quest_giver_location>());
    loc->position = vector3d(x, 0.0f, z);
    auto& d = descriptors.emplace_back(std::make_unique<quest_giver_descriptor>());
    d->locations.push_back(loc.get());
    d->special = special ? 1 : 0;
    auto* g = new quest_giver_record;
    g->entry = d.get();
    g->present = present ? 1 : 0;
    g->choose_location();
    d->record = g;
    selection().quest_givers.push_back(g);
    return g;
  }
  void TearDown() override {
    // Only records still listed are freed here; one that a test removed has been deleted already.
    // The hero entity is then destroyed before the base tear-down frees the entity handle table.
    for (quest_giver_record* g : selection().quest_givers) delete g;
    selection().quest_givers.clear();
    hero_entity.reset();
    SpawnTableSelection::TearDown();
  }
  entity& hero() { return *hero_entity; }

  scoped_game_state services{hero_services::state()};
  std::unique_ptr<entity> hero_entity;
  std::vector<std::unique_ptr<static_quest_giver_location>> locations;
  std::vector<std::unique_ptr<quest_giver_descriptor>> descriptors;
};

TEST_F(NearestQuestGiver, ThePresentGiverNearestInTheGroundPlaneIsRequested) {
  region_pack_manager& packs = *g_region_pack_manager;
  giver(1.0f, 1.0f, false);                        // nearest, but away
  quest_giver_record* near = giver(-3.0f, 4.0f);  // 25
  giver(4.0f, -3.0f);                              // 25 as well: the earlier stays
  giver(0.0f, 0.0f, true, true);                   // special: never chosen
  quest_giver_record* far = giver(10.0f, 0.0f);
  quest_giver_record* none = giver(0.0f, 0.0f);
  // Standing at the origin, directly below the hero, it would win at distance 0 if a missing
  // location did not rule it out.
  none->location = nullptr;  // no location holds for it
  selection().update_nearest_quest_giver();
  EXPECT_EQ(selection().nearest_quest_giver, near);
  EXPECT_EQ(packs.giver_requested, near);
  EXPECT_EQ(packs.swap_request, 1);

  // While the swap is pending another giver is not asked for, and not kept.
  hero().set_rel_position(vector3d(10.0f, 0.0f, 1.0f));
  selection().update_nearest_quest_giver();
  EXPECT_EQ(selection().nearest_quest_giver, near);
  EXPECT_EQ(packs.giver_requested, near);
  // These three lines leave the pack manager as a finished swap would: nothing pending, and the
  // near giver current. The same question is then accepted.
  packs.swap_request = 0;
  packs.giver_current = near;
  packs.giver_requested = nullptr;
  selection().update_nearest_quest_giver();
  EXPECT_EQ(selection().nearest_quest_giver, far);
  EXPECT_EQ(packs.giver_requested, far);

  // The lock keeps the choice where it was.
  packs.giver_lock = 1;
  packs.swap_request = 0;
  hero().set_rel_position(vector3d(-3.0f, 0.0f, 4.0f));
  selection().update_nearest_quest_giver();
  EXPECT_EQ(selection().nearest_quest_giver, far);

  // Without a hero nothing is chosen again.
  packs.giver_lock = 0;
  hero_services::hero = nullptr;
  selection().update_nearest_quest_giver();
  EXPECT_EQ(selection().nearest_quest_giver, far);
}

TEST_F(NearestQuestGiver, ASpecialGiverStandsInTheWorldOnlyWhileItOffersAQuest) {
  // Static, so that the lambda below can read it without a capture. The test changes it to switch
  // the offer on and off.
  static const quest_giver_descriptor* offering = nullptr;
  quest_giver_set_offer_test([](const quest_giver_descriptor* d) { return d == offering; });
  quest_giver_record* g = giver(5.0f, 5.0f, true, true);
  selection().update_nearest_quest_giver();
  EXPECT_TRUE(engine_calls_named("quest_giver_spawn_entity").empty());
  offering = g->entry;
  selection().update_nearest_quest_giver();
  EXPECT_EQ(engine_calls_named("quest_giver_spawn_entity").size(), 1u);
  EXPECT_EQ(selection().nearest_quest_giver, nullptr);

  entity stand_in_entity(string_hash("special_giver"), 0);
  // The logged spawn gave the record no entity, so the test attaches one itself. The next update
  // must then see that the giver is present and not ask for it a second time.
  g->set_giver_entity(&stand_in_entity);
  selection().update_nearest_quest_giver();
  EXPECT_EQ(engine_calls_named("quest_giver_spawn_entity").size(), 1u) << "it has its entity";
  offering = nullptr;
  selection().update_nearest_quest_giver();
  // The offer test is taken out before the checks, so that it does not stay in force for later
  // tests.
  quest_giver_set_offer_test(nullptr);
  EXPECT_EQ(g->giver_entity(), nullptr);
  EXPECT_EQ(engine_calls_named("quest_giver_record::despawn_entity").size(), 1u);
}

TEST_F(NearestQuestGiver, ARemovedRecordIsUnlistedAndFreedOnce) {
  quest_giver_record* a = giver(1.0f, 0.0f);
  quest_giver_record* b = giver(2.0f, 0.0f);
  // The descriptor is kept because the record is deleted by the removal and a may not be read
  // after it. The nearest giver was that same record, so its pointer has to be cleared too; b is
  // not chosen in its place until the next update.
  quest_giver_descriptor* entry = a->entry;
  selection().update_nearest_quest_giver();
  ASSERT_EQ(selection().nearest_quest_giver, a);
  selection().remove_quest_giver_record(entry);
  EXPECT_EQ(entry->record, nullptr);
  ASSERT_EQ(selection().quest_givers.size(), 1u);
  EXPECT_EQ(selection().quest_givers[0], b);
  EXPECT_EQ(selection().nearest_quest_giver, nullptr);
  selection().remove_quest_giver_record(entry);  // nothing listed any more
  quest_giver_descriptor stranger;
  // This record lives on the stack, so deleting it would be an error. The removal must look for
  // the record in the list first and leave both the record and the descriptor's link as they are
  // when it is not there.
  quest_giver_record unlisted;
  stranger.record = &unlisted;
  selection().remove_quest_giver_record(&stranger);
  EXPECT_EQ(stranger.record, &unlisted) << "a record not listed is left alone";
  EXPECT_EQ(selection().quest_givers.size(), 1u);
}

// ---- wiring ----

TEST_F(SpawnTableSelection, ARestoredGameSelectsTheTablesAgain) {
  load({table_named("hood_a", {rule({"thug"})})}, {every_kind()});
  stand_in("hood_a");
  // No method of the selection is called here directly. The pool is filled only if this free
  // function reaches the global manager's selection and runs its update.
  spawn_table_selector_reselect();
  EXPECT_EQ(names_of(selection().ambient_pool), strings{"thug"});
}

}  // namespace
