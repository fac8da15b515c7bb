#include "entity/model/services/game_state.h"
#include "world/peds/population_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/pathfinding/navmesh/region_points.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "world/missions/quests/quest_giver_location.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_items.h"
#include "world/peds/spawn_tables/placement/spawn_position_search.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

entity*& g_services_hero = g_game_state.hero;  // the record's, while a test runs

// A live item run by the instance the test names, listing its owner's
// categories.
struct scripted_item : active_spawn_item {
  bool try_activate() override { return true; }
  bool release(bool) override { return true; }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>* out) const override { out->push_back(mString(flag_set.c_str())); }
  std::string flag_set = "kit_flag";
};

// A spawn item whose category list is the test's strings (not in a pack).
struct listed_item {
  explicit listed_item(std::vector<std::string> names) : texts(std::move(names)) {
    for (const std::string& t : texts) strings.push_back(std::make_unique<mString>(t.c_str()));
    for (auto& s : strings) slots.push_back(s.get());
    item.categories.count = static_cast<uint32_t>(slots.size());
    item.categories.data = slots.empty() ? nullptr : slots.data();
    item.categories.owns_elements = 0;
  }
  ~listed_item() {
    item.categories.count = 0;
    item.categories.data = nullptr;
  }
  std::vector<std::string> texts;
  std::vector<std::unique_ptr<mString>> strings;
  std::vector<mString*> slots;
  static_spawn_item item;
};

class PopulationServices : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    saved_manager = g_spawn_table_manager;
    g_spawn_table_manager = &m;
    hero = std::make_unique<entity>(string_hash("ps_hero"), 0);
    hooks = std::make_unique<scoped_game_state>(g_game_state);
    g_services_hero = hero.get();
  }
  void TearDown() override {
    m.selection.live_items.clear();
    m.selection.new_items.clear();
    m.selection.quest_givers.clear();
    g_spawn_table_manager = saved_manager;
    hooks.reset();
    hero.reset();
    entity_handle_table_free();
  }
  scripted_item* live(const script_instance* script, static_spawn_item* owner = nullptr) {
    items.push_back(std::make_unique<scripted_item>());
    scripted_item* item = items.back().get();
    item->script = const_cast<script_instance*>(script);
    item->owner = owner;
    m.selection.live_items.push_back(item);
    return item;
  }
  const script_instance* script(int k) { return reinterpret_cast<const script_instance*>(&script_words[k]); }

  spawn_table_manager m;
  spawn_table_manager* saved_manager = nullptr;
  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_game_state> hooks;
  std::vector<std::unique_ptr<scripted_item>> items;
  uint32_t script_words[4] = {};
};

// One script makes a category once; a second script makes its own, with a
// number from the live items' counter (so live items made between take the
// numbers between); both the live items listing it and the missions' records
// are found, live items first.
TEST_F(PopulationServices, CategoriesTakeNumbersFromTheLiveItemsCounterAndListLiveItemsFirst) {
  listed_item thugs({"gang", "night"});
  population_create_mission_category(script(0), "gang");
  population_create_mission_category(script(0), "gang");
  ASSERT_EQ(m.selection.mission_categories["gang"].size(), 1u);
  const uint32_t first = m.selection.mission_categories["gang"][0].id;
  scripted_item* item = live(script(2), &thugs.item);
  population_create_mission_category(script(1), "gang");
  ASSERT_EQ(m.selection.mission_categories["gang"].size(), 2u);
  const uint32_t second = m.selection.mission_categories["gang"][1].id;
  EXPECT_LT(first, item->serial);
  EXPECT_LT(item->serial, second);

  std::vector<uint32_t> ids;
  population_city_life_of_category("gang", ids);
  EXPECT_EQ(ids, (std::vector<uint32_t>{item->serial, first, second}));
  ids.clear();
  population_city_life_of_category("night", ids);
  EXPECT_EQ(ids, std::vector<uint32_t>{item->serial});

  std::vector<std::string> names;
  population_categories_of(item->serial, names);
  EXPECT_EQ(names, (std::vector<std::string>{"gang", "night"}));
  EXPECT_TRUE(population_is_valid_spawn(item->serial));
  EXPECT_FALSE(population_is_valid_spawn(second));
}

// A caller with a live item keeps its important entities there; one without
// keeps them in its mission categories; reads by number find either, and an
// absent name reads 0.
TEST_F(PopulationServices, ImportantEntitiesGoToTheCallersLiveItemOrItsMissionCategories) {
  scripted_item* item = live(script(0));
  population_register_important_entity(script(0), "boss", 77);
  EXPECT_EQ(item->important_entities["boss"], 77u);
  population_create_mission_category(script(1), "heist");
  population_create_mission_category(script(1), "chase");
  population_register_important_entity(script(1), "driver", 88);
  for (const char* category : {"heist", "chase"})
    EXPECT_EQ(m.selection.mission_categories[category][0].important_entities["driver"], 88u) << category;
  EXPECT_EQ(population_important_entity(item->serial, "boss"), 77u);
  EXPECT_EQ(population_important_entity(m.selection.mission_categories["heist"][0].id, "driver"), 88u);
  EXPECT_EQ(population_important_entity(item->serial, "nobody"), 0u);
  EXPECT_EQ(population_important_entity(123456u, "boss"), 0u);
}

// Every live item of the caller is despawned or added to; the others are not.
TEST_F(PopulationServices, ForcedDespawnsAndFlagSetsReachEveryLiveItemOfTheCaller) {
  scripted_item* a = live(script(0));
  scripted_item* b = live(script(0));
  b->flag_set = "second";
  scripted_item* other = live(script(1));
  std::vector<std::string> sets;
  population_current_flag_sets(script(0), sets);
  EXPECT_EQ(sets, (std::vector<std::string>{"kit_flag", "second"}));
  population_force_despawn(script(0));
  for (const scripted_item* i : {a, b}) {
    EXPECT_EQ(i->forced_despawn, 1);
    EXPECT_TRUE(i->is_despawn_requested());
  }
  EXPECT_EQ(other->forced_despawn, 0);
  EXPECT_FALSE(other->is_despawn_requested());
  // No live item: the defaults.
  EXPECT_EQ(population_spawn_position(script(3)).x, 0.0f);
  vector3d data[3];
  EXPECT_FALSE(population_spawn_point_wall_data(script(3), data));
}

// A script's first run comes inside its item's start, while the item is still
// among the starting ones: it finds no live item and gets the defaults.
TEST_F(PopulationServices, AScriptRunningInsideItsItemsStartFindsNoLiveItem) {
  scripted_item* item = live(script(0));
  m.selection.live_items.clear();
  m.selection.new_items.push_back(item);
  EXPECT_EQ(population_live_item_of(script(0)), nullptr);
  population_update_point_of_interest(script(0), "door", vector3d(1.0f, 2.0f, 3.0f));
  population_force_despawn(script(0));
  EXPECT_EQ(item->forced_despawn, 0);
  m.selection.new_items.clear();
  m.selection.live_items.push_back(item);
  EXPECT_EQ(population_live_item_of(script(0)), item);
}

// Only a wall point's claim gives its three vectors.
TEST_F(PopulationServices, TheSpawnPointDataIsAWallPointsThreeVectors) {
  region_wall_point wall;
  wall.kind = region_point_kind_wall;
  for (int k = 0; k < 9; ++k) wall.extra[k] = static_cast<float>(k + 1);
  region_road_point road;
  road.kind = region_point_kind_road;
  reserved_spawn_position at{};
  at.claim = new region_point_claim(wall.clone());
  scripted_item* item = live(script(0));
  item->position = &at;
  vector3d data[3];
  ASSERT_TRUE(population_spawn_point_wall_data(script(0), data));
  EXPECT_EQ(data[0].x, 1.0f);
  EXPECT_EQ(data[2].z, 9.0f);
  delete at.claim;
  at.claim = new region_point_claim(road.clone());
  EXPECT_FALSE(population_spawn_point_wall_data(script(0), data));
  delete at.claim;
  at.claim = nullptr;
  item->position = nullptr;
}

// Registering a name twice adds one record; unregistering removes it.
TEST_F(PopulationServices, EntitiesRegisteredWithTheSpawnManagerAreOneRecordPerName) {
  region_spawn_manager spawn;  // makes the region pack manager
  region_spawn_manager* saved_spawn = g_region_spawn_manager;
  g_region_spawn_manager = &spawn;
  ASSERT_NE(g_region_pack_manager, nullptr);
  region_pack_manager& packs = *g_region_pack_manager;
  const size_t before = packs.table_packs.size();
  const uint32_t requests = packs.table_requests;
  population_register_entity("city_cab", "cab_flags");
  population_register_entity("city_cab", "cab_flags");
  ASSERT_EQ(packs.table_packs.size(), before + 1);
  const extra_pack_record* r = packs.table_packs.back();
  EXPECT_EQ(r->item_name_hash, compute_string_hash("city_cab"));
  EXPECT_STREQ(r->second_name.c_str(), "cab_flags");
  EXPECT_EQ(r->slot, -1);
  EXPECT_EQ(packs.table_requests, requests + 1);
  population_unregister_entity("city_cab");
  EXPECT_EQ(packs.table_packs.size(), before);
  EXPECT_EQ(packs.table_requests, requests);
  g_region_spawn_manager = saved_spawn;
}

// The nearest present giver in the ground plane wins, height ignored; one
// not present, without a location or special is never chosen.
TEST_F(PopulationServices, TheNearestQuestGiverSpotIsThreeUnitsInFrontFacingTheGiver) {
  quest_giver_location_item location;
  quest_giver_descriptor special_entry;
  special_entry.special = 1;
  struct giver {
    vector3d at;
    uint8_t present;
    bool located;
    bool special;
  } givers[] = {
      {{1.0f, 50.0f, 0.0f}, 1, true, false},   // right above the hero
      {{0.5f, 0.0f, 0.0f}, 0, true, false},    // nearer, not present
      {{0.2f, 0.0f, 0.0f}, 1, false, false},   // no location
      {{0.1f, 0.0f, 0.0f}, 1, true, true},     // special
      {{10.0f, 0.0f, 0.0f}, 1, true, false},   // level, farther
  };
  std::vector<quest_giver_record> records(std::size(givers));
  for (size_t i = 0; i < std::size(givers); ++i) {
    records[i].cached_position = givers[i].at;
    records[i].present = givers[i].present;
    records[i].location = givers[i].located ? &location : nullptr;
    records[i].entry = givers[i].special ? &special_entry : nullptr;
    m.selection.quest_givers.push_back(&records[i]);
  }
  vector3d position, facing;
  ASSERT_TRUE(find_nearest_quest_giver_spot(position, facing));
  const vector3d f = location.location_facing();
  EXPECT_FLOAT_EQ(position.x, 1.0f + 3.0f * f.x);
  EXPECT_FLOAT_EQ(position.y, 50.0f + 3.0f * f.y);
  EXPECT_FLOAT_EQ(facing.x, -f.x);
  // Only the disqualified ones left: none.
  m.selection.quest_givers = {&records[1], &records[2], &records[3]};
  EXPECT_FALSE(find_nearest_quest_giver_spot(position, facing));
}

}  // namespace
