// The population spine end to end on the city-life kit: its level pack and
// D1's pack written into a data folder, loaded by the pack streamers and by
// district streaming as the hero walks in, with the spawn resources found
// and linked where they lie; the region spawn manager enters D1 in its
// region table and, with the hero in D1, chooses the kit's neighbourhood;
// everything the packs made goes again with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fixtures/city/city_life_kit.h"
#include "fixtures/scripts/script_machine.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/pack_test_support.h"
#include "script/events/script_event_raise.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"
#include "world/peds/good_spots.h"
#include "world/peds/spawn_tables/neighborhood_info.h"
#include "world/peds/spawn_tables/active_spawn_item.h"
#include "world/peds/spawn_tables/region_spawn_interface.h"
#include "world/peds/spawn_tables/region_spawn_manager.h"
#include "world/peds/spawn_tables/reserved_spawn_position.h"
#include "world/peds/spawn_tables/spawn_table_images.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/spawn_table_test_support.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

namespace kit = city_life_kit_names;

constexpr uint32_t level_partition = 6;

entity* g_kit_hero = nullptr;
std::vector<std::string> g_kit_changes;

void on_neighborhood_changed(event* e, uint32_t, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  const char* text = nullptr;
  if (p.bytes != nullptr && p.size >= sizeof(text)) std::memcpy(&text, p.bytes, sizeof(text));
  g_kit_changes.push_back(text != nullptr ? text : "(null)");
}

district_streaming_services kit_game() {
  district_streaming_services s = {};
  s.world_exists = [] { return true; };
  s.hero = [] { return g_kit_hero; };
  s.hero_placed = [] { return true; };
  s.camera_position = [](vector3d*) { return false; };
  return s;
}

region_spawn_services kit_spawn_services() {
  region_spawn_services s = {};
  s.hero = [] { return g_kit_hero; };
  return s;
}

template <class T>
T* find_resource(const char* name, uint32_t type) {
  return static_cast<T*>(resource_find(resource_key(compute_string_hash(name), type), nullptr, nullptr));
}

class PopulationKit : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    // D1's interface holds road points, as the world binds them.
    bind_region_point_mash_classes();
    register_mash_classes();
    entity_handle_table_init();
    event_registry_setup();
    active_region_table_reset();
    streaming = std::make_unique<scoped_install<district_streaming_services>>(district_streaming, kit_game());
    spawn = std::make_unique<scoped_install<region_spawn_services>>(region_spawn, kit_spawn_services());
    destroy_script_library();
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
    // D1's script, as its pack holds it (the fixture's script machine
    // answers for executables; the pack's own image is not read).
    std::string error;
    ASSERT_NE(machine->add(std::string("executable ") + kit::district +
                               "\nobject district size=4 singleton\nfunction run() ctor\n  return\n",
                           &error),
              nullptr)
        << error;
    spawn_table_classes_ready();
    install_region_spawn_interface_resource_handler();
    install_neighborhood_resource_handler();
    install_spawn_table_resource_handlers();
    hero = std::make_unique<entity>();
    g_kit_hero = hero.get();
    g_kit_changes.clear();
    add_global_event_callback(compute_string_hash("NEIGHBORHOOD_CHANGED"), on_neighborhood_changed, 0, false);

    city_life_kit_write(root_, level_partition);
    std::vector<uint32_t> layout(district_partition_index + 1, 0);
    layout[level_partition] = 1;
    layout[district_partition_index] = 2;
    start(layout, 0x40000);
    // The city's region table, made before the baseline: its region names
    // live as long as it does.
    std::vector<uint8_t> graph_bytes = city_life_kit_city().graph().build();
    ASSERT_TRUE(district_graph_read(graph_bytes.data(), static_cast<uint32_t>(graph_bytes.size()), graph, "kit"));
    table = std::make_unique<region_table>(graph);
    set_world_region_table(table.get());
    district_info_entry info{};
    std::snprintf(info.name, sizeof info.name, "%s", kit::district);
    info.ground_height = 3.4028235e38f;
    table->apply_district_info(&info, 1);

    live_before_load = mString::live_count();
    ASSERT_TRUE(resource_partition_get(level_partition)->streamer.queue_request(kit::level, 0));
    ASSERT_TRUE(pump_until_settled(level_partition));
    level_slot = slot(level_partition);
    ASSERT_NE(level_slot, nullptr);
    ASSERT_EQ(level_slot->state, pack_slot_loaded) << capture_.text();

    manager = std::make_unique<region_spawn_manager>();
    g_region_spawn_manager = manager.get();
    {
      // As the session starts the level: its pack is the one searched.
      resource_context_scope level(level_slot);
      manager->level_init(kit::level, level_slot);
    }
    table->start_streaming(nullptr);
  }

  void TearDown() override {
    g_region_spawn_manager = nullptr;
    manager.reset();
    table.reset();
    set_world_region_table(nullptr);
    machine.reset();
    destroy_script_library();
    spawn.reset();
    streaming.reset();
    hero.reset();
    event_registry_shutdown();
    entity_handle_table_free();
    g_kit_hero = nullptr;
    system_test::TearDown();
  }

  region* d1() { return region_table_find(table.get(), compute_string_hash(kit::district)); }

  void frame() {
    table->frame_update(1.0f / 60.0f);
    nflUpdate();
    pack_streaming_step(1.0f / 60.0f, 0.03f);
  }
  // Frames until D1 is loaded (or unloaded) and the streamer has settled;
  // false after two seconds.
  bool walk_to(float x, float z, bool d1_loaded) {
    hero->set_rel_position(vector3d(x, 10.0f, z));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
      frame();
      if (std::chrono::steady_clock::now() > deadline) return false;
    } while (!(streamer_is_at_equilibrium() && d1() != nullptr && d1()->is_loaded() == d1_loaded));
    return true;
  }
  // The hero in D1, its pack loaded, the set chosen as the mission manager
  // chooses it on a state change, and one population frame.
  void hero_into_d1() {
    ASSERT_TRUE(walk_to(50.0f, 50.0f, true)) << capture_.text();
    manager->refresh_neighborhood();
    manager->frame_advance(1.0f / 60.0f);
  }

  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_install<district_streaming_services>> streaming;
  std::unique_ptr<scoped_install<region_spawn_services>> spawn;
  std::unique_ptr<script_machine> machine;
  district_graph graph;
  std::unique_ptr<region_table> table;
  std::unique_ptr<region_spawn_manager> manager;
  worldly_pack_slot* level_slot = nullptr;
  uint32_t live_before_load = 0;
};

TEST_F(PopulationKit, TheSpawnResourcesLoadFromTheKitsPacksWithTheirReferencesResolved) {
  resource_context_scope level(level_slot);
  auto* global_info = find_resource<region_spawn_interface>(kit::global, region_spawn_interface_resource_type);
  auto* hoods = find_resource<neighborhood_interface>(kit::neighborhoods, neighborhood_interface_resource_type);
  auto* global_table = find_resource<spawn_table_interface>(kit::global, spawn_table_resource_type);
  auto* hood_table = find_resource<spawn_item_collection>(kit::spawn_table, spawn_item_collection_resource_type);
  auto* points = find_resource<spawn_point_list_collection>(kit::spawn_table, spawn_points_resource_type);
  auto* items = find_resource<static_spawn_item_collection>(kit::spawn_table, spawn_items_resource_type);
  ASSERT_NE(global_info, nullptr);
  ASSERT_NE(hoods, nullptr);
  ASSERT_NE(global_table, nullptr);
  ASSERT_NE(hood_table, nullptr);
  ASSERT_NE(points, nullptr);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(manager->neighborhoods, hoods) << "the level's neighbourhoods bound at its start";

  // The global table's references, each to the resource of its own type.
  ASSERT_EQ(global_table->item_collections.count, 1u);
  EXPECT_EQ(global_table->item_collections[0]->resource, hood_table);
  ASSERT_EQ(global_table->spawn_point_collections.count, 1u);
  EXPECT_EQ(global_table->spawn_point_collections[0]->resource, points);
  ASSERT_EQ(global_table->static_item_collections.count, 1u);
  EXPECT_EQ(global_table->static_item_collections[0]->resource, items);
  ASSERT_EQ(global_table->flag_collections.count, 1u);
  EXPECT_STREQ(global_table->flag_collections[0]->name.c_str(), kit::flag_collection);

  // The neighbourhood's table: "ALL", a pacing table, the sphere zone.
  EXPECT_STREQ(hood_table->neighborhood.c_str(), kit::neighborhood);
  ASSERT_EQ(hood_table->item_rules.count, 1u);
  EXPECT_EQ(texts_of(hood_table->item_rules[0]->add_names),
            (std::vector<std::string>{"kit_thug", "kit_pigeons", "kit_vendor"}));
  EXPECT_EQ(texts_of(hood_table->item_rules[0]->remove_names), std::vector<std::string>{"ALL"});
  EXPECT_EQ(hood_table->item_rules[0]->condition, nullptr);
  ASSERT_EQ(hood_table->pacing_tables.count, 1u);
  EXPECT_EQ(hood_table->pacing_tables[0]->max_count, 3u);
  ASSERT_EQ(hood_table->no_spawn_sets.count, 1u);
  ASSERT_EQ(hood_table->no_spawn_sets[0]->zones.count, 1u);
  const no_spawn_base* zone = hood_table->no_spawn_sets[0]->zones[0];
  EXPECT_STREQ(zone->name.c_str(), kit::no_spawn_zone);
  // A sphere round D1's centre on the ground.
  EXPECT_TRUE(zone->contains(vector3d(50.0f, 0.0f, 50.0f + city_life_kit_zone_radius - 0.5f)));
  EXPECT_FALSE(zone->contains(vector3d(50.0f, 0.0f, 50.0f + city_life_kit_zone_radius + 0.5f)));
  ASSERT_EQ(points->lists.count, 1u);
  EXPECT_STREQ(points->lists[0]->name.c_str(), kit::spawn_point_list);
  EXPECT_EQ(points->lists[0]->points.count, 2u);

  ASSERT_EQ(items->items.count, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(items->items[i]->name.c_str(), city_life_kit_items[i]) << i;
  EXPECT_TRUE(items->items[0]->is_scripted());

  // One set, "default": the strip definition, then "hood_a" listing D1.
  ASSERT_EQ(hoods->sets.count, 1u);
  const neighborhood_set& set = *hoods->sets[0];
  EXPECT_STREQ(set.name.c_str(), kit::neighborhood_set);
  EXPECT_EQ(set.condition, nullptr);
  ASSERT_EQ(set.definitions.count, 2u);
  EXPECT_TRUE(set.definitions[0]->is_strip());
  EXPECT_TRUE(set.definitions[0]->lists_region("elsewhere", compute_string_hash(kit::strip)));
  EXPECT_STREQ(set.definitions[1]->name.c_str(), kit::neighborhood);
  EXPECT_TRUE(set.definitions[1]->lists_region(kit::district, 0));
  EXPECT_FALSE(set.definitions[1]->lists_region("d1", 0)) << "district names compare exactly";
}

TEST_F(PopulationKit, D1EntersTheRegionTableWithItsOwnInterfaceCompletedFromGlobal) {
  for (int i = 0; i < region_spawn_manager::region_entry_count; ++i) EXPECT_EQ(manager->entry_interface[i], nullptr);
  ASSERT_TRUE(walk_to(50.0f, 50.0f, true)) << capture_.text();
  ASSERT_NE(d1()->pack_slot, nullptr);
  region_spawn_interface* own = nullptr;
  {
    resource_context_scope district(d1()->pack_slot);
    own = find_resource<region_spawn_interface>(kit::region_interface, region_spawn_interface_resource_type);
  }
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(manager->entry_interface[0], own);
  EXPECT_EQ(manager->entry_region[0], d1());
  EXPECT_EQ(manager->entry_name_hash[0], compute_string_hash(kit::district));
  ASSERT_NE(manager->global_interface, nullptr) << "\"global\" found through D1's parent, the level pack";
  // D1's first reaction (7) is not valid and comes from "global".
  EXPECT_EQ(own->ped_reaction[0], city_life_kit_global_reactions[0]);
  EXPECT_EQ(own->ped_reaction[1], city_life_kit_district_reactions[1]);
  EXPECT_EQ(own->ped_reaction[2], city_life_kit_district_reactions[2]);
}

TEST_F(PopulationKit, WithTheHeroInD1TheDefaultSetAndHoodAAreChosenWithOneEvent) {
  hero_into_d1();
  EXPECT_EQ(manager->current_region, d1());
  EXPECT_EQ(manager->current_entry, 0);
  EXPECT_EQ(manager->get_neighborhood_set_name(), kit::neighborhood_set);
  EXPECT_EQ(manager->get_neighborhood_name(), kit::neighborhood);
  EXPECT_EQ(g_kit_changes, std::vector<std::string>{kit::neighborhood});
  // Staying in D1 and refreshing again changes nothing.
  for (int i = 0; i < 5; ++i) manager->frame_advance(1.0f / 60.0f);
  manager->refresh_neighborhood();
  EXPECT_EQ(g_kit_changes.size(), 1u);
}

TEST_F(PopulationKit, UnloadingD1AndTheLevelReleasesEveryResource) {
  hero_into_d1();
  ASSERT_EQ(manager->get_neighborhood_name(), kit::neighborhood);
  EXPECT_GT(mString::live_count(), live_before_load);

  ASSERT_TRUE(walk_to(5000.0f, 5000.0f, false)) << capture_.text();
  for (int i = 0; i < region_spawn_manager::region_entry_count; ++i) EXPECT_EQ(manager->entry_interface[i], nullptr);
  EXPECT_EQ(manager->current_region, nullptr);
  EXPECT_EQ(manager->current_entry, -1);

  manager.reset();
  g_region_spawn_manager = nullptr;
  resource_partition_get(level_partition)->unload_all();
  ASSERT_TRUE(pump_until_settled(level_partition));
  EXPECT_EQ(level_slot->state, pack_slot_empty);
  EXPECT_EQ(mString::live_count(), live_before_load) << "every type released its strings";
  EXPECT_EQ(capture_.text(), "") << "nothing of the kit is refused";
}

// What the spawn table selection makes of the kit once D1's neighbourhood
// is chosen: "hood_a"'s rule clears the pools ("ALL") and adds the three
// items of type 66 by their type tests (the thug in the ambient pool, the pigeons among
// the random candidates, the vendor in the friendly pool), and the
// fountain's set becomes the no-spawn set in force.
TEST_F(PopulationKit, AfterTheRefreshTheSelectionsPoolsHoldTheThreeItems) {
  mission_manager missions;  // between missions: the selection may rebuild its pools
  missions.state = ms_between_missions;
  g_mission_manager = &missions;
  hero_into_d1();
  ASSERT_NE(g_spawn_table_manager, nullptr);
  spawn_table_selection& selection = g_spawn_table_manager->selection;
  for (const char* name : city_life_kit_items) ASSERT_NE(selection.items.find(name), nullptr) << name;
  // The neighbourhood was chosen by a refresh, as the mission manager will
  // make it; the selection follows as the manager's state change asks.
  selection.update_for_neighborhood();

  auto holds = [](const std::vector<static_spawn_item*>& pool, const char* name) {
    return std::count_if(pool.begin(), pool.end(), [&](static_spawn_item* i) { return i->name == name; });
  };
  EXPECT_EQ(holds(selection.ambient_pool, "kit_thug"), 1);
  EXPECT_EQ(holds(selection.random_candidates, "kit_pigeons"), 1);
  EXPECT_EQ(holds(selection.friendly_pool, "kit_vendor"), 1);
  EXPECT_EQ(holds(selection.ambient_pool, "kit_vendor") + holds(selection.friendly_pool, "kit_thug"), 0);
  ASSERT_NE(selection.current_no_spawn_set, nullptr);
  EXPECT_TRUE(selection.is_in_no_spawn_zone({50.0f, 0.0f, 50.0f})) << "the fountain at D1's centre";
  EXPECT_FALSE(selection.is_in_no_spawn_zone({10.0f, 0.0f, 10.0f}));
  g_mission_manager = nullptr;
}

}  // namespace

namespace {

// The city fills: with the hero standing in D1 and the neighbourhood chosen,
// the population frames spawn the ambient items at the road points of D1's
// interface, each on its own point, spaced as the search keeps them.
TEST_F(PopulationKit, ThePopulationFramesSpawnItemsOnTheRoadPointsOfD1) {
  mission_manager missions;
  missions.state = ms_between_missions;
  g_mission_manager = &missions;
  hero_into_d1();
  ASSERT_NE(g_spawn_table_manager, nullptr);
  spawn_table_selection& selection = g_spawn_table_manager->selection;
  selection.update_for_neighborhood();
  for (int f = 0; f < 600 && selection.new_items.size() + selection.live_items.size() < 2; ++f) {
    frame();
    manager->frame_advance(1.0f / 30.0f);
  }
  std::vector<active_spawn_item*> items = selection.new_items;
  items.insert(items.end(), selection.live_items.begin(), selection.live_items.end());
  ASSERT_FALSE(items.empty()) << capture_.text();
  const std::vector<qp_region_point> points = city_life_kit_road_points();
  for (const active_spawn_item* item : items) {
    ASSERT_NE(item->position, nullptr);
    const vector3d at = item->position->position;
    const bool on_a_point = std::any_of(points.begin(), points.end(), [&](const qp_region_point& p) {
      return std::fabs(p.position.x - at.x) < 1e-3f && std::fabs(p.position.z - at.z) < 1e-3f;
    });
    EXPECT_TRUE(on_a_point) << at.x << ", " << at.z;
  }
  g_mission_manager = nullptr;
}

}  // namespace

namespace {

// The good-spot search on the kit's loaded D1 (its ground slab and four
// buildings): spots lie outside the inner radius, on loaded ground, and the
// list is padded with the centre; outside every loaded district nothing is
// searched.
TEST_F(PopulationKit, GoodSpotsLieOnLoadedGroundOutsideTheInnerRadius) {
  ASSERT_TRUE(walk_to(50.0f, 50.0f, true)) << capture_.text();
  srand(7);
  const vector3d centre(50.0f, 1.0f, 50.0f);
  std::vector<vector3d> spots{vector3d(9.0f, 9.0f, 9.0f)};
  EXPECT_TRUE(find_good_spots(spots, 8, centre, 45.0f, 6.0f, 1.0f));
  ASSERT_EQ(spots.size(), 8u) << "the list was cleared first";
  for (const vector3d& p : spots) {
    const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
    EXPECT_GE(dx * dx + dy * dy + dz * dz, 36.0f);
    const region* r = find_district_for_point(p, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->is_loaded());
    // The wall checks keep every spot out of the buildings: one pulled back
    // off a wall, or lifted onto what was above it, is never inside a box.
    for (const city_building& b : city_life_kit_city().regions[0].buildings) {
      const bool inside = std::fabs(p.x - b.centre[0]) < b.half_extents[0] &&
                          std::fabs(p.y - b.centre[1]) < b.half_extents[1] &&
                          std::fabs(p.z - b.centre[2]) < b.half_extents[2];
      EXPECT_FALSE(inside) << p.x << ", " << p.y << ", " << p.z << " in " << b.mesh;
    }
  }
  // A count of 0 finds nothing and still answers that all were found.
  EXPECT_TRUE(find_good_spots(spots, 0, centre, 20.0f, 6.0f, 1.0f));
  EXPECT_TRUE(spots.empty());

  // An inner radius beyond the outer one can never be met: 25 failures,
  // then the centre (lifted off a height just below the ground) as padding.
  EXPECT_FALSE(find_good_spots(spots, 3, vector3d(50.0f, -0.1f, 50.0f), 10.0f, 500.0f, 1.0f));
  ASSERT_EQ(spots.size(), 3u);
  for (const vector3d& p : spots) EXPECT_EQ(p.y, 0.4f);

  // Far outside the city: no search; the copies are appended to the list as
  // it was.
  std::vector<vector3d> kept{vector3d(1.0f, 2.0f, 3.0f)};
  EXPECT_FALSE(find_good_spots(kept, 2, vector3d(5000.0f, 0.0f, 5000.0f), 20.0f, 6.0f, 1.0f));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].x, 1.0f);
  EXPECT_EQ(kept[2].x, 5000.0f);
}

}  // namespace
