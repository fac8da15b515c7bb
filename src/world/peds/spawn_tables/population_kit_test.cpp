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
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/resource_context.h"
#include "entity/model/entity.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "fixtures/city/spawn/city_life_kit.h"
#include "fixtures/scripts/script_machine.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/pack_test_support.h"
#include "script/events/script_event_raise.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/population_services.h"
#include "world/peds/good_spots.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

namespace kit = city_life_kit_names;

constexpr uint32_t level_partition = 6;

std::vector<std::string> g_kit_changes;

void on_neighborhood_changed(event* e, uint32_t, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  const char* text = nullptr;
  if (p.bytes != nullptr && p.size >= sizeof(text)) std::memcpy(&text, p.bytes, sizeof(text));
  g_kit_changes.push_back(text != nullptr ? text : "(null)");
}

world_game_services kit_game() {
  world_game_services s = world_game();
  s.world_exists = [] { return true; };
  s.hero_placed = [] { return true; };
  s.camera_position = [](vector3d*) { return false; };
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
    streaming = std::make_unique<scoped_install<world_game_services>>(world_game, kit_game());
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
    game_state_record game = g_game_state;
    game.hero = hero.get();
    spawn = std::make_unique<scoped_game_state>(game);
    g_kit_changes.clear();
    add_global_event_callback(compute_string_hash("NEIGHBORHOOD_CHANGED"), on_neighborhood_changed, 0, false);

    city_life_kit_write(root_, level_partition);
    std::vector<uint32_t> slots(district_partition_index + 1, 0);
    slots[level_partition] = 1;
    slots[district_partition_index] = 2;
    // Partition 3, where the region pack manager brings the population
    // packs, cuts its slots from a heap.
    toc_layout layout = simple_layout(slots, 0x40000);
    layout.partitions[city_life_kit_population_partition].kind = 2;
    layout.partitions[city_life_kit_population_partition].slot_size[0] = 0x20000;
    layout.partitions[city_life_kit_population_partition].slot_count = 8;
    root_.toc.layouts.push_back(layout);
    root_.toc.pool_size[0] = layout_pool_size(layout);
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();
    g_mission_memory_manager = &memory;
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

    // The process's id family is made once, by the first entity that takes
    // a generated id; it is not the kit's, so it is made before counting.
    entity_id_family_find_or_add(mString("_ENTID"));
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
    system_test::TearDown();
    g_mission_memory_manager = nullptr;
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

  mission_memory_manager memory;
  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_install<world_game_services>> streaming;
  std::unique_ptr<scoped_game_state> spawn;  // the game of the tests: the kit's hero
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
  ASSERT_EQ(global_table->flag_collections.count, 2u);
  EXPECT_STREQ(global_table->flag_collections[0]->name.c_str(), kit::flag_collection);
  EXPECT_STREQ(global_table->flag_collections[1]->name.c_str(), kit::gang_flags);
  // The neighbourhood's pack list: the gang pack, its entity type, the
  // collection describing it.
  ASSERT_EQ(hood_table->name_triple_rules.count, 1u);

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

namespace {

// What the walk hears: the kit scripts' start event and the city-life
// events with their serials.
struct walk_events {
  std::vector<uint32_t> started;  // one per CITY_LIFE_OBJECT instance made
  std::vector<uint32_t> despawned;
  std::vector<uint32_t> completed;
  std::vector<uint32_t> created;  // MISSION_SPAWN_CREATED's entity handles
  world_entity_list world;        // where live items make their entities
} g_walk;

void on_created(event* e, uint32_t, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  uint32_t h = 0;
  if (p.bytes != nullptr && p.size >= sizeof h) std::memcpy(&h, p.bytes, sizeof h);
  g_walk.created.push_back(h);
}

// Entity templates as the game finds them: in the current resource context
// and its parents.
bool kit_entity_template(uint32_t name_hash, uint8_t** image, uint32_t* size, void** pack_slot) {
  resource_pack_slot* top = resource_context_current();
  pack_directory* d = top != nullptr ? top->directory : nullptr;
  resource_entry* entry = nullptr;
  resource_pack_slot* where = nullptr;
  if (d == nullptr || !d->find_entry(resource_key(name_hash, 92), nullptr, &where, &entry) || entry->data == nullptr)
    return false;
  *image = entry->data;
  *size = entry->size;
  *pack_slot = where;
  return true;
}

uint32_t serial_of(event* e) {
  script_event_parameter_bytes p = script_event_parameters(e);
  float n = -1.0f;
  if (p.bytes != nullptr && p.size >= sizeof n) std::memcpy(&n, p.bytes, sizeof n);
  return static_cast<uint32_t>(n);
}
void on_started(event*, uint32_t, uint32_t) { g_walk.started.push_back(0); }
void on_despawned(event* e, uint32_t, uint32_t) { g_walk.despawned.push_back(serial_of(e)); }
void on_completed(event* e, uint32_t, uint32_t) { g_walk.completed.push_back(serial_of(e)); }

// A scripted hero walks the kit for a few thousand frames at 30 a second
// with everything real below the population frame: the pack streamers and
// district streaming bring D1 in, the region spawn manager picks "hood_a",
// the region pack manager brings in the gang pack and the items' script
// packs, and the spawn table manager paces, fills and despawns.
class PopulationKitWalk : public PopulationKit {
 protected:
  void SetUp() override {
    PopulationKit::SetUp();
    if (HasFatalFailure()) return;
    // The kit's executables as the script machine answers for them (the
    // same sources the script packs hold).
    for (const char* item : city_life_kit_items) {
      std::string error;
      ASSERT_NE(machine->add(city_life_kit_script_source(item), &error), nullptr) << error;
    }
    vm_event_hooks hooks = {};
    script_event_raise_hooks(&hooks);
    vm_set_event_hooks(hooks);
    g_walk = {};
    add_global_event_callback(compute_string_hash(city_life_kit_started_event), on_started, 0, false);
    add_global_event_callback(compute_string_hash("CITY_LIFE_DESPAWNED"), on_despawned, 0, false);
    add_global_event_callback(compute_string_hash("CITY_LIFE_COMPLETED"), on_completed, 0, false);
    add_global_event_callback(compute_string_hash("MISSION_SPAWN_CREATED"), on_created, 0, false);
    missions.state = ms_between_missions;
    g_mission_manager = &missions;
    // The gang's entities are made from their template's image.
    bind_entity_mash_classes();
    entity_world_services e = entity_world();
    e.find_entity_template = kit_entity_template;
    e.resource_context_push = [](void* slot) { resource_context_push(static_cast<resource_pack_slot*>(slot)); };
    e.resource_context_pop = [] { resource_context_pop(); };
    entities.emplace(entity_world, e);
    scene_entity_world_services w = scene_entity_world();
    scene.emplace(scene_entity_world, w);
    game_state_record game = g_game_state;
    game.world_entities = &g_walk.world;
    world_record_.emplace(game);
  }
  void TearDown() override {
    world_record_.reset();
    scene.reset();
    entities.reset();
    g_mission_manager = nullptr;
    vm_set_event_hooks(vm_event_hooks{});
    PopulationKit::TearDown();
  }

  spawn_table_selection& selection() { return g_spawn_table_manager->selection; }
  std::vector<active_spawn_item*> all_items() {
    std::vector<active_spawn_item*> v = selection().new_items;
    v.insert(v.end(), selection().live_items.begin(), selection().live_items.end());
    return v;
  }
  // One game frame: the hero where the walk puts him, streaming, the
  // population frame, the script machine.
  void step(float x, float z) {
    hero->set_rel_position(vector3d(x, 10.0f, z));
    table->frame_update(dt);
    nflUpdate();
    pack_streaming_step(dt, 0.03f);
    // The quota fill's gate as the population frame finds it.
    const region_pack_manager* packs = g_region_pack_manager;
    fill_shut = (packs->state != region_pack_manager::state_idle && packs->suspended == 0) || memory.is_loading();
    loading = memory.is_loading();
    manager->frame_advance(dt);
    script_machine::frames(1, dt);
    // A frame takes real time while reads are in flight, as a game's does,
    // so a pack comes in within a few frames however busy the machine is.
    if (memory.is_loading() || !streamer_is_at_equilibrium()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  static constexpr float dt = 1.0f / 30.0f;
  mission_manager missions;
  bool fill_shut = false;
  bool loading = false;
  std::optional<scoped_install<entity_world_services>> entities;
  std::optional<scoped_install<scene_entity_world_services>> scene;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(PopulationKitWalk, TheCityFillsRoundAScriptedHeroAndEmptiesBehindHim) {
  hero_into_d1();
  selection().update_for_neighborhood();
  region_pack_manager& packs = *g_region_pack_manager;
  spawn_table_manager& stm = *g_spawn_table_manager;
  const std::vector<qp_region_point> ring = city_life_kit_road_points();
  auto on_ring = [&](const vector3d& at) {
    return std::any_of(ring.begin(), ring.end(), [&](const qp_region_point& p) {
      return std::fabs(p.position.x - at.x) < 1e-3f && std::fabs(p.position.z - at.z) < 1e-3f;
    });
  };

  // Watched every frame: the pacing states in turn, and what the quota fill
  // may do in a frame whose gate is shut.
  std::vector<uint32_t> states;
  std::set<uint32_t> seen, activated;
  // A shut frame whose spawn interval had come round: the fill must not
  // run (it would restart the interval).
  int shut_frames = 0, listed_while_shut = 0, shut_when_due = 0, filled_while_shut = 0, loading_frames = 0;
  const float interval = selection().pacing_table_in_force()->spawn_interval;
  size_t most_held = 0;
  bool spaced = true;
  auto walk = [&](float x, float z) {
    const float timer = selection().spawn_interval_timer;
    step(x, z);
    const bool shut = fill_shut;
    loading_frames += loading ? 1 : 0;
    if (shut && timer + dt >= interval) {
      ++shut_when_due;
      filled_while_shut += selection().spawn_interval_timer < timer ? 1 : 0;
    }
    if (states.empty() || states.back() != selection().pacing_state) states.push_back(selection().pacing_state);
    shut_frames += shut ? 1 : 0;
    for (active_spawn_item* item : all_items())
      if (seen.insert(item->serial).second && shut) ++listed_while_shut;
    for (active_spawn_item* item : selection().live_items)
      if (static_cast<active_scripted_spawn_item*>(item)->script != nullptr) activated.insert(item->serial);
    // Held positions keep 90 units apart on the ground.
    const std::vector<active_spawn_item*> items = all_items();
    most_held = std::max(most_held, items.size());
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = i + 1; j < items.size(); ++j) {
        if (items[i]->position == nullptr || items[j]->position == nullptr) continue;
        const vector3d a = items[i]->position->position, b = items[j]->position->position;
        if ((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z) < 8100.0f) spaced = false;
      }
  };
  auto live_with_script = [&](const char* not_owner) -> active_scripted_spawn_item* {
    for (active_spawn_item* item : selection().live_items) {
      auto* scripted = static_cast<active_scripted_spawn_item*>(item);
      if (scripted->script != nullptr && item->owner->name != not_owner) return scripted;
    }
    return nullptr;
  };

  // 1. Round D1's centre for 80 s. Two successes in pressure bring the
  // wanted total down to the minimum and the rest on. The pacing is kept
  // as (state, total) as they change, from the first pressure on.
  std::vector<std::pair<uint32_t, uint32_t>> pacing;
  std::vector<uint32_t> successes;
  int frame = 0;
  for (; frame < 2400; ++frame) {
    const float a = 0.2f * static_cast<float>(frame) * dt;
    walk(50.0f + 10.0f * std::cos(a), 50.0f + 10.0f * std::sin(a));
    const std::pair<uint32_t, uint32_t> now{selection().pacing_state, selection().total_wanted};
    if ((!pacing.empty() || now.first == 1) && (pacing.empty() || pacing.back() != now)) pacing.push_back(now);
    if (selection().pacing_state == 1) {
      // Not the thug's: it must go by distance and come back.
      active_scripted_spawn_item* done = live_with_script("kit_thug");
      if (done != nullptr && successes.size() < 2 && frame % 60 == 0) {
        stm.record_city_life_success(done->script);
        successes.push_back(done->serial);
      }
    }
  }
  ASSERT_EQ(successes.size(), 2u) << "live items with running scripts in pressure";
  EXPECT_EQ(g_walk.completed, successes);
  // Rest (its first state) -> build-up -> pressure -> rest -> build-up.
  ASSERT_GE(states.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(states.begin(), states.begin() + 5), (std::vector<uint32_t>{2, 0, 1, 2, 0}));
  // Pressure starts at the table's maximum, each success takes one off, and
  // the minimum is the rest's; the build-up after it climbs from there.
  ASSERT_GE(pacing.size(), 4u);
  using pacing_list = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(pacing_list(pacing.begin(), pacing.begin() + 4), (pacing_list{{1, 3}, {1, 2}, {2, 1}, {0, 1}}));

  // The gang pack came into partition 3's common space and met the thug's
  // flag requirement; every item that started had its script pack resident
  // and made its instance "<script>%d", which raised the kit's event.
  EXPECT_TRUE(memory.is_pack_held(kit::gang_pack));
  std::vector<active_spawn_item*> items = all_items();
  ASSERT_FALSE(items.empty());
  size_t running = 0;
  for (active_spawn_item* item : selection().live_items) {
    auto* scripted = static_cast<active_scripted_spawn_item*>(item);
    ASSERT_NE(scripted->script, nullptr) << item->owner->name.c_str();
    ++running;
    const std::string script = city_life_kit_script_name(item->owner->name.c_str());
    EXPECT_TRUE(memory.is_pack_held(script.c_str())) << script;
    const std::string name = scripted->name.c_str();
    EXPECT_EQ(name.rfind(script, 0), 0u) << name;
    EXPECT_GT(name.size(), script.size());
    EXPECT_EQ(scripted->script->name_hash, compute_string_hash(name.c_str()));
    if (item->owner->name == "kit_thug") {
      ASSERT_EQ(scripted->flag_pack_groups.size(), 1u);
      ASSERT_EQ(scripted->flag_pack_groups[0].records.size(), 1u);
      EXPECT_STREQ(scripted->flag_pack_groups[0].records[0]->pack_name.c_str(), kit::gang_pack);
      EXPECT_EQ(scripted->flag_pack_groups[0].records[0]->slot, -1);
    }
  }
  EXPECT_GE(running, 2u);
  EXPECT_EQ(g_walk.started.size(), activated.size());
  for (active_spawn_item* item : items)
    if (!item->owner->is_friendly()) {
      EXPECT_TRUE(on_ring(item->get_position()));
    }
  active_scripted_spawn_item* thug = nullptr;
  for (active_spawn_item* item : selection().live_items)
    if (item->owner->name == "kit_thug") thug = static_cast<active_scripted_spawn_item*>(item);
  ASSERT_NE(thug, nullptr) << "the thug is live after 80 s";
  // The thug's script asks for two of its gang (get_entities with its flag
  // requirement): made from the gang's type in its script pack, each raising
  // MISSION_SPAWN_CREATED.
  std::vector<entity_base*> gang;
  population_get_entities(thug->script, 2, kit::flag_collection, gang);
  ASSERT_EQ(gang.size(), 2u) << capture_.text();
  EXPECT_EQ(g_walk.created, (std::vector<uint32_t>{gang[0]->handle, gang[1]->handle}));
  EXPECT_NE(gang[0], gang[1]);
  // Done with them before the thug's pack can go.
  for (entity_base* e : gang) world_destroy_entity(&g_walk.world, e);
  const uint32_t thug_serial = thug->serial;
  const vector3d thug_at = thug->get_position();
  const std::string thug_name = thug->name.c_str();

  // 2. Away along his facing until the thug falls 300 behind: everything
  // behind goes with CITY_LIFE_DESPAWNED, the thug leaving a respawn record.
  const size_t despawns_before = g_walk.despawned.size();
  float z = 50.0f;
  for (int f = 0; f < 600 && std::count(g_walk.despawned.begin(), g_walk.despawned.end(), thug_serial) == 0; ++f) {
    z += 1.0f;
    walk(50.0f, z);
  }
  ASSERT_EQ(std::count(g_walk.despawned.begin(), g_walk.despawned.end(), thug_serial), 1);
  EXPECT_GT(g_walk.despawned.size(), despawns_before);
  for (active_spawn_item* item : all_items()) EXPECT_NE(item->serial, thug_serial);
  const spawn_respawn_record* record = nullptr;
  for (const spawn_respawn_record* r : selection().respawn_records)
    if (r->position != nullptr && r->position->position.x == thug_at.x && r->position->position.z == thug_at.z)
      record = r;
  ASSERT_NE(record, nullptr) << "the thug asks to come back";
  EXPECT_EQ(record->item->name, "kit_thug");
  EXPECT_EQ(record->instance_name, compute_string_hash(thug_name.c_str()));

  // 3. Back a few steps: within 300 again before the record's 5 s are up,
  // the thug respawns on its old position once its script pack is back.
  active_spawn_item* again = nullptr;
  for (int f = 0; f < 150 && again == nullptr; ++f) {
    z -= 1.0f;
    walk(50.0f, z);
    // The other thug may be about too: the one back is on the old spot.
    for (active_spawn_item* item : all_items())
      if (item->owner->name == "kit_thug" && item->serial != thug_serial && item->get_position().x == thug_at.x &&
          item->get_position().z == thug_at.z)
        again = item;
  }
  ASSERT_NE(again, nullptr) << capture_.text();
  for (const spawn_respawn_record* r : selection().respawn_records) EXPECT_NE(r, record) << "taken by the respawn";

  // 4. Back to D1's centre under a suspension of the region packs, lifted
  // again (as a mission's end lifts it) a frame before the spawn interval
  // comes round: the retired packs go and come back through states 2, 5
  // and 3 while the fill waits, and then the city fills again.
  packs.set_suspended(true);
  auto homeward = [&] {
    z = std::max(50.0f, z - 1.0f);
    walk(50.0f, z);
  };
  for (int f = 0; f < 300 && !(packs.is_settled() && z == 50.0f); ++f) homeward();
  ASSERT_TRUE(packs.is_settled());
  for (int f = 0; f < 120 && selection().spawn_interval_timer + 2.0f * dt < interval; ++f) homeward();
  packs.set_suspended(false);
  const int due_before = shut_when_due;
  const size_t listed_before = seen.size();
  for (int f = 0; f < 900 && !(packs.is_settled() && seen.size() > listed_before); ++f) homeward();
  EXPECT_GT(shut_when_due, due_before);
  EXPECT_TRUE(memory.is_pack_held(kit::gang_pack));
  EXPECT_GT(seen.size(), listed_before) << "the city fills again";

  // 5. The hero gone for 3 s (between one world and the next): nothing is
  // spawned, despawned or respawned without him.
  std::set<uint32_t> before;
  for (active_spawn_item* item : all_items()) before.insert(item->serial);
  const size_t records_before = selection().respawn_records.size();
  g_game_state.hero = nullptr;
  for (int f = 0; f < 90; ++f) walk(50.0f, 50.0f);
  g_game_state.hero = hero.get();
  std::set<uint32_t> after;
  for (active_spawn_item* item : all_items()) after.insert(item->serial);
  EXPECT_EQ(after, before);
  EXPECT_EQ(selection().respawn_records.size(), records_before);

  // Spawns happened, several at once, spaced; the fill never ran in a frame
  // shut by the pack manager's work or the memory service's loads.
  EXPECT_GE(most_held, 2u);
  EXPECT_TRUE(spaced);
  EXPECT_GT(seen.size(), 3u);
  EXPECT_GT(shut_frames, 0);
  EXPECT_GT(loading_frames, 0);
  EXPECT_EQ(listed_while_shut, 0);
  EXPECT_EQ(filled_while_shut, 0);
  EXPECT_EQ(capture_.text(), "") << "nothing refused on the walk";
}

}  // namespace
