// The act-three street wreckage over a small city: regions that are boxes
// of the world's region table, a road network loaded from a pack with its
// lanes filed by those boxes, the act pack "ACT3" resident in partition 9,
// and a world that makes an entity of every wreck model by name.

#include "entity/model/services/game_state.h"
#include "world/peds/street_wreckage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/spawn_placement.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

const char* const wreck_models[] = {"v_sedan_dmg00",      "v_sedan_dmg03",      "v_truck_dmg00",
                                    "act03_dmgCar_ashPile", "act03_debrisNorthA", "act03_debrisSouthA",
                                    "act03_debrisSouthB"};
const char* const car_models[] = {"v_sedan_dmg00", "v_sedan_dmg03", "v_truck_dmg00"};
const char* const debris_models[] = {"act03_debrisNorthA", "act03_debrisSouthA", "act03_debrisSouthB"};

bool is_one_of(const std::string& name, const char* const* names, size_t n) {
  return std::find(names, names + n, name) != names + n;
}

// One wreck as the world made it.
struct wreck {
  std::string model;
  vector3d at;
  bool operator==(const wreck& o) const {
    return model == o.model && at.x == o.at.x && at.y == o.at.y && at.z == o.at.z;
  }
};

class StreetWreckage : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    g_self = this;
    entity_handle_table_init();
    event_registry_setup();
    register_entity_event_handlers();
    bind_entity_mash_classes();
    register_mash_classes();
    // The world gives each made entity an id of its own; the model shows in
    // the spawn chance its template carries.
    uint16_t mark = 100;
    for (const char* name : wreck_models) {
      entity_image_contents c;
      c.id = compute_string_hash(name);
      c.spawn_chance = mark;
      images[c.id] = std::make_unique<fixture_buffer>(entity_image_write(c));
      names[c.id] = name;
      model_of_mark[mark++] = name;
    }
    entity_world_services e = entity_world();
    e.world_exists = [] { return true; };
    e.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      g_self->contexts.push_back(resource_context_current());
      auto it = g_self->images.find(name);
      if (it == g_self->images.end() || g_self->refused == g_self->names[name]) return false;
      *image = it->second->data();
      *size = it->second->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(e);
    scene_entity_world_services w{};
    w.destroy_entity = [](entity_base* e) {
      ++g_self->destroyed;
      world_destroy_entity(&g_self->list, e);
    };
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_self->list});
  }

  void TearDown() override {
    clear_all_wreckage();
    region_wreckage_records().clear();
    clear_debris_zones();
    while (!list.entities.empty()) world_destroy_entity(&list, list.entities.back());
    world_record_.reset();
    world.reset();
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    event_registry_shutdown();
    entity_handle_table_free();
    g_region_spawn_manager = nullptr;
    table.reset();
    set_world_region_table(nullptr);
    if (loaded_) {
      resource_partition_get(9)->unload_all();
      resource_partition_get(9)->streamer.wait_until_settled(nullptr, 0.02f);
    }
    g_self = nullptr;
    road_network_test::TearDown();
  }

  // A box district of the world's table, the same box filing the lanes.
  void add_region(const char* name, float x0, float z0, float x1, float z1) {
    districts.add_box(name, (x0 + x1) / 2, 0, (z0 + z1) / 2, (x1 - x0) / 2, 50, (z1 - z0) / 2);
    road_test::regions().push_back({vector3d(x0, -50, z0), vector3d(x1, 50, z1)});
  }

  // The regions, the roads in the pack "game", "ACT3" in partition 9 (or
  // another pack there), and the lanes.
  void start_city(const road_map_desc& roads, const char* act_pack = "ACT3") {
    std::vector<uint8_t> bytes = districts.build();
    district_graph graph;
    ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "test"));
    table = std::make_unique<region_table>(graph);
    set_world_region_table(table.get());

    pack_writer game;
    game.add("level", gb_map_resource_type, road_map_image(roads));
    root_.add_pack("game", game.build());
    pack_writer act;
    act.add("act_marker", gb_map_resource_type + 1, std::vector<uint8_t>(16, 0));
    root_.add_pack(act_pack, act.build(), 9);
    std::vector<uint32_t> layout(10, 0);
    layout[0] = 1;
    layout[9] = 1;
    start(layout, 0x100000);
    loaded_ = true;
    for (uint32_t p : {0u, 9u}) {
      ASSERT_TRUE(resource_partition_get(p)->streamer.queue_request(p == 0 ? "game" : act_pack, 0));
      resource_partition_get(p)->streamer.wait_until_settled(nullptr, 0.02f);
    }
    {
      resource_context_scope scope(slot());
      ASSERT_NE(load_road_network("level"), nullptr);
    }
    build_traffic_lanes();
    ASSERT_TRUE(g_traffic_lanes_ready);
  }

  region* find(const char* name) { return region_table_find(table.get(), compute_string_hash(name)); }

  std::vector<wreck> wrecks_of(const char* region_name) {
    std::vector<wreck> out;
    for (const region_wreckage_record& r : region_wreckage_records()) {
      if (r.region_name_hash != compute_string_hash(region_name) || r.entities == nullptr) continue;
      for (uint32_t h : *r.entities) {
        entity_base* e = entity_base_from_handle(h);
        if (e == nullptr) continue;
        wreck w{model_of(e), {}};
        e->get_abs_position(w.at);
        out.push_back(w);
      }
    }
    return out;
  }

  std::string model_of(const entity_base* e) {
    auto it = model_of_mark.find(e->spawn_chance);
    return it != model_of_mark.end() ? it->second : "?";
  }

  static inline StreetWreckage* g_self = nullptr;
  district_graph_writer districts;
  std::unique_ptr<region_table> table;
  world_entity_list list;
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> images;
  std::map<uint32_t, std::string> names;
  std::map<uint16_t, std::string> model_of_mark;
  std::string refused;  // a model the world cannot make
  std::vector<resource_pack_slot*> contexts;
  int destroyed = 0;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

// A straight two-way street along x from x0 to x1 at z (one segment, no
// junctions), with the given width.
road_map_desc street(float x0, float x1, float z = 0.0f, float width = 12.0f) {
  road_map_desc m;
  m.profiles = {road_profile_two_way(width)};
  m.points = {{x0, 0.0f, z}, {x1, 0.0f, z}};
  road_map_desc::segment s;
  s.point_a = 0;
  s.point_b = 1;
  m.segments = {s};
  return m;
}

TEST(WreckageGenerator, TheSeedGivesItsFixedSequenceAndCollapsesToZero) {
  uint32_t seed = wreckage_seed;
  const float first[] = {0.393219f, 0.254199f, 0.748649f, 0.352010f, 0.627996f};
  for (float want : first) EXPECT_NEAR(middle_square_next(seed), want, 1e-6f);
  uint32_t draws = 5;
  while (seed != 0 && draws < 20000) {
    middle_square_next(seed);
    ++draws;
  }
  EXPECT_EQ(draws, 15502u) << "the 15 502nd draw is the first zero";
  EXPECT_EQ(middle_square_next(seed), 0.0f) << "and it stays there";
}

// The picks of many draws: a car is a sedan or truck with an ash pile, as
// the draw's place in the running sum says; debris is one model alone.
TEST_F(StreetWreckage, TheCarGroupGivesAVehicleAndAnAshPileAndTheDebrisGroupOneModel) {
  add_region("north", -100, -100, 100, 100);
  start_city(street(0, 50));
  wreckage_table t;
  build_wreckage_table(t);
  region_wreckage_record& record = region_wreckage_find_or_add(compute_string_hash("north"));
  matrix4x4 at;
  at.set_identity();
  std::map<std::string, int> seen;
  uint32_t seed = wreckage_seed;
  for (int i = 0; i < 200; ++i) {
    uint32_t copy = seed;
    const float r = middle_square_next(copy);
    const bool cars = i % 2 == 0;
    const size_t before = record.entities->size();
    wreckage_pick_and_create(cars ? t.cars() : t.debris(), at, seed, record);
    EXPECT_EQ(seed, copy) << "one draw";
    std::vector<std::string> made;
    for (size_t k = before; k < record.entities->size(); ++k)
      made.push_back(model_of(entity_base_from_handle((*record.entities)[k])));
    if (cars) {
      const char* want = r < 0.7f ? "v_sedan_dmg00" : r < 0.8f ? "v_sedan_dmg03" : "v_truck_dmg00";
      EXPECT_EQ(made, (std::vector<std::string>{want, "act03_dmgCar_ashPile"})) << r;
    } else {
      const char* want = r < 0.4f ? "act03_debrisNorthA" : r < 0.7f ? "act03_debrisSouthA" : "act03_debrisSouthB";
      EXPECT_EQ(made, (std::vector<std::string>{want})) << r;
    }
    for (const std::string& m : made) ++seen[m];
  }
  EXPECT_EQ(seen.size(), 7u) << "every model came up";

  // A model the world cannot make adds nothing; its companion still comes.
  refused = "act03_dmgCar_ashPile";
  const size_t before = record.entities->size();
  wreckage_pick_and_create(t.cars(), at, seed, record);
  ASSERT_EQ(record.entities->size(), before + 1);
  EXPECT_TRUE(is_one_of(model_of(entity_base_from_handle(record.entities->back())), car_models, 3));
}

// Cars stand every 10 m along the street (a half step in), 0.75 of the
// road's width to either side, moved by at most 1.5 m; debris every 40 m on
// the axis, moved by at most 0.75 m. A street of 100 m gives ten car places
// and two debris places.
TEST_F(StreetWreckage, CarsEveryTenMetresAndDebrisEveryFortyOnAStraightStreet) {
  add_region("north", -100, -100, 200, 100);
  start_city(street(0, 100, 0, 12));
  place_region_wreckage(find("north"));
  const std::vector<wreck> all = wrecks_of("north");
  ASSERT_FALSE(all.empty());
  int cars = 0, piles = 0, debris = 0;
  std::vector<int> car_places, debris_places;
  for (const wreck& w : all) {
    SCOPED_TRACE(w.model);
    EXPECT_NEAR(w.at.y, -0.2f, 1e-4f) << "on the road, below its vertices";
    if (w.model == "act03_dmgCar_ashPile") {
      ++piles;
      continue;
    }
    if (is_one_of(w.model, car_models, 3)) {
      ++cars;
      const float step = (w.at.x - 5.0f) / 10.0f;
      const int k = static_cast<int>(std::lround(step));
      EXPECT_NEAR(w.at.x, 10.0f * static_cast<float>(k) + 5.0f, 1.5f);
      EXPECT_NEAR(std::fabs(w.at.z), 9.0f, 1.5f) << "to either side";
      car_places.push_back(k);
    } else {
      ASSERT_TRUE(is_one_of(w.model, debris_models, 3));
      ++debris;
      const int k = static_cast<int>(std::lround((w.at.x - 20.0f) / 40.0f));
      EXPECT_NEAR(w.at.x, 40.0f * static_cast<float>(k) + 20.0f, 0.75f);
      EXPECT_NEAR(w.at.z, 0.0f, 0.75f) << "on the axis";
      debris_places.push_back(k);
    }
  }
  EXPECT_EQ(cars, piles);
  EXPECT_GT(cars, 0);
  EXPECT_GT(debris, 0);
  for (int k : car_places) EXPECT_TRUE(k >= 0 && k < 10) << k;
  for (int k : debris_places) EXPECT_TRUE(k >= 0 && k < 2) << k;
  std::sort(car_places.begin(), car_places.end());
  EXPECT_EQ(std::adjacent_find(car_places.begin(), car_places.end()), car_places.end()) << "one car a place";
  for (resource_pack_slot* c : contexts) EXPECT_EQ(c, slot(9)) << "made in the act pack's context";
}

// Twenty short streets side by side in each of two regions, so that a place
// that could hold a wreck is drawn often enough to get one: under 10 m no
// car, under 40 m no debris.
TEST_F(StreetWreckage, ShortStreetsGetNoCarUnderTenMetresAndNoDebrisUnderForty) {
  add_region("shortest", -100, -100, 200, 900);
  add_region("short", 300, -100, 600, 900);
  road_map_desc m;
  m.profiles = {road_profile_two_way(12)};
  for (uint16_t i = 0; i < 40; ++i) {
    const float z = 40.0f * static_cast<float>(i % 20);
    const float x = i < 20 ? 0.0f : 400.0f;
    m.points.push_back({x, 0, z});
    m.points.push_back({x + (i < 20 ? 9.9f : 39.9f), 0, z});
    road_map_desc::segment s;
    s.point_a = static_cast<uint16_t>(2 * i);
    s.point_b = static_cast<uint16_t>(2 * i + 1);
    m.segments.push_back(s);
  }
  start_city(m);
  for (const char* name : {"shortest", "short"}) place_region_wreckage(find(name));
  EXPECT_TRUE(wrecks_of("shortest").empty());
  bool cars = false;
  for (const wreck& w : wrecks_of("short")) {
    SCOPED_TRACE(w.model);
    EXPECT_FALSE(is_one_of(w.model, debris_models, 3));
    cars |= is_one_of(w.model, car_models, 3);
  }
  EXPECT_TRUE(cars);
}

// The same region placed twice (unloaded between) gets the same wrecks at
// the same places; a second region, whose lanes are others, gets others.
TEST_F(StreetWreckage, TheSameRegionTwiceGivesTheSameWreckage) {
  add_region("north", -100, -100, 200, 100);
  add_region("south", -100, 100, 200, 300);
  road_map_desc m = street(0, 100);
  m.points.push_back({0, 0, 200});
  m.points.push_back({160, 0, 200});
  road_map_desc::segment s;
  s.point_a = 2;
  s.point_b = 3;
  m.segments.push_back(s);
  start_city(m);
  place_region_wreckage(find("north"));
  const std::vector<wreck> first = wrecks_of("north");
  ASSERT_FALSE(first.empty());
  clear_region_wreckage(find("north"));
  EXPECT_TRUE(wrecks_of("north").empty());
  place_region_wreckage(find("south"));
  place_region_wreckage(find("north"));
  EXPECT_EQ(wrecks_of("north"), first);
  EXPECT_NE(wrecks_of("south"), first);
  EXPECT_EQ(region_wreckage_records().size(), 2u) << "the cleared record was taken again";
}

TEST_F(StreetWreckage, RegionsQ15AndQ16AndAnyWithoutTheActPackGetNothing) {
  add_region("Q15", -100, -100, 200, 100);
  add_region("q16", -100, 100, 200, 300);
  add_region("north", -100, -100, 200, 100);
  start_city(street(0, 100), "ACT2");
  for (const char* name : {"Q15", "q16", "north"}) place_region_wreckage(find(name));
  EXPECT_TRUE(region_wreckage_records().empty());
  EXPECT_TRUE(list.entities.empty());
}

TEST_F(StreetWreckage, Q15IsSkippedWhileTheActPackIsThere) {
  add_region("Q15", -100, -100, 200, 100);
  add_region("north", -100, -100, 200, 100);
  start_city(street(0, 100));
  place_region_wreckage(find("Q15"));
  EXPECT_TRUE(region_wreckage_records().empty());
  place_region_wreckage(find("north"));
  EXPECT_FALSE(wrecks_of("north").empty()) << "the same roads in another region";
}

// A segment that rises straight up has no direction on the ground: it gets
// nothing, not a stack of cars at one spot.
TEST_F(StreetWreckage, ASegmentWithoutHorizontalLengthIsSkipped) {
  add_region("north", -100, -100, 200, 100);
  road_map_desc m = street(0, 100);
  m.points.push_back({50, 0, 50});
  m.points.push_back({50, 200, 50});
  road_map_desc::segment up;
  up.point_a = 2;
  up.point_b = 3;
  m.segments.insert(m.segments.begin(), up);
  start_city(m);
  place_region_wreckage(find("north"));
  for (const wreck& w : wrecks_of("north")) {
    SCOPED_TRACE(w.model);
    EXPECT_NEAR(w.at.y, -0.2f, 1e-4f) << "only on the level street";
  }
  EXPECT_FALSE(wrecks_of("north").empty());
}

TEST_F(StreetWreckage, NothingLandsOutsideTheRegionOrInADebrisZone) {
  add_region("north", -100, -100, 50, 100);  // the street runs on past x = 50
  start_city(street(0, 100));
  const vector3d centre(20, 0, 0);
  add_debris_zone(make_sphere_zone("crater", centre, 12.0f));
  place_region_wreckage(find("north"));
  const std::vector<wreck> all = wrecks_of("north");
  ASSERT_FALSE(all.empty());
  for (const wreck& w : all) {
    SCOPED_TRACE(w.model);
    EXPECT_LE(w.at.x, 50.0f + 1.5f);
    EXPECT_GE(vector3d_distance(w.at, centre), 12.0f - 1e-4f) << "kept out of the zone";
  }
  // Without the zone the same sequence puts wreckage inside it.
  clear_debris_zones();
  clear_region_wreckage(find("north"));
  place_region_wreckage(find("north"));
  bool inside = false;
  for (const wreck& w : wrecks_of("north")) inside |= vector3d_distance(w.at, centre) < 12.0f;
  EXPECT_TRUE(inside) << "the fixture puts wrecks where the zone was";
}

// Unloading a region destroys its wreckage and frees its vector; a handle
// whose entity has gone some other way is passed over.
TEST_F(StreetWreckage, UnloadClearsTheRegionsWreckageAndSkipsStaleHandles) {
  add_region("north", -100, -100, 200, 100);
  add_region("south", -100, 100, 200, 300);
  road_map_desc m = street(0, 100);
  m.points.push_back({0, 0, 200});
  m.points.push_back({100, 0, 200});
  road_map_desc::segment s;
  s.point_a = 2;
  s.point_b = 3;
  m.segments.push_back(s);
  start_city(m);
  place_region_wreckage(find("north"));
  place_region_wreckage(find("south"));
  const size_t south = wrecks_of("south").size();
  std::vector<uint32_t>& north = *region_wreckage_records()[0].entities;
  ASSERT_GE(north.size(), 2u);
  world_destroy_entity(&list, entity_base_from_handle(north[0]));  // gone by another road
  const size_t live = north.size() - 1;

  clear_region_wreckage(find("north"));
  EXPECT_EQ(destroyed, static_cast<int>(live));
  EXPECT_EQ(region_wreckage_records()[0].entities, nullptr);
  EXPECT_EQ(wrecks_of("south").size(), south) << "the other region keeps its own";
  EXPECT_EQ(list.entities.size(), south);
}

// The act change clears every region's wreckage at once (the records stay);
// a new act-three placement over every region of the spawn manager's table
// lays it again, skipping free entries.
TEST_F(StreetWreckage, TheActChangeClearsAllAndTheAllRegionsPlacementLaysItAgain) {
  add_region("north", -100, -100, 200, 100);
  add_region("south", -100, 100, 200, 300);
  road_map_desc m = street(0, 100);
  m.points.push_back({0, 0, 200});
  m.points.push_back({100, 0, 200});
  road_map_desc::segment s;
  s.point_a = 2;
  s.point_b = 3;
  m.segments.push_back(s);
  start_city(m);
  region_spawn_manager spawn;
  spawn.entry_region[1] = find("south");
  spawn.entry_region[4] = find("north");
  g_region_spawn_manager = &spawn;

  place_wreckage_in_all_regions();
  ASSERT_EQ(region_wreckage_records().size(), 2u);
  EXPECT_EQ(region_wreckage_records()[0].region_name_hash, compute_string_hash("south")) << "table order";
  const std::vector<wreck> north = wrecks_of("north");
  ASSERT_FALSE(north.empty());

  clear_all_wreckage();
  EXPECT_TRUE(list.entities.empty());
  EXPECT_EQ(region_wreckage_records().size(), 2u);
  for (const region_wreckage_record& r : region_wreckage_records()) EXPECT_EQ(r.entities, nullptr);

  place_wreckage_in_all_regions();
  EXPECT_EQ(wrecks_of("north"), north);
  g_region_spawn_manager = nullptr;
}

// A car of a street along +x: its place, its side and its model.
struct street_car {
  int k;
  bool toward_plus_z;  // the side vector d x up
  std::string model;
  bool operator==(const street_car& o) const {
    return k == o.k && toward_plus_z == o.toward_plus_z && model == o.model;
  }
};
void PrintTo(const street_car& c, std::ostream* os) {
  *os << "{" << c.k << (c.toward_plus_z ? " +z " : " -z ") << c.model << "}";
}

// The inner street of a 2 x 2 grid (z = 100, x 0 to 100) has its lanes cut
// back to x 16.96 to 83.04 by the crossings, so its car places at x = 15 and
// x = 85 lie within 5 m of a lane end. The draws, in the order the street
// takes them: one for each place; a place that gets a car, one for its side
// and three for its frame; a car dropped there stops at that; a car that is
// made, one for the pick and one more.
TEST_F(StreetWreckage, ACarDroppedNearALaneEndDoesNotAdvanceTheSequence) {
  add_region("north", 0, 85, 100, 115);
  start_city(road_grid(road_grid_desc{}));
  const road_segment* inner = g_road_network->segments.data[road_grid_street(road_grid_desc{}, true, 0, 1)];
  const traffic_lane* first = traffic_lane_at(inner->lists[0][0]);
  ASSERT_NEAR(first->end.x, 16.96f, 0.01f) << "the fixture's lanes are cut back";

  std::vector<float> r;
  uint32_t seed = wreckage_seed;
  for (int i = 0; i < 100; ++i) r.push_back(middle_square_next(seed));

  std::vector<street_car> want;
  int dropped = 0;
  size_t j = 0;
  for (int k = 0; k < 10; ++k) {
    if (!(r[j++] > 0.6f)) continue;
    const bool plus_z = r[j] > 0.5f;
    j += 4;
    if (k == 1 || k == 8) {
      ++dropped;
      continue;
    }
    const float pick = r[j];
    j += 2;
    want.push_back({k, plus_z, pick < 0.7f ? "v_sedan_dmg00" : pick < 0.8f ? "v_sedan_dmg03" : "v_truck_dmg00"});
  }
  ASSERT_GT(dropped, 0) << "the sequence reaches a car place by a lane end";
  ASSERT_FALSE(want.empty());

  place_region_wreckage(find("north"));
  // The street is the region's first segment: its cars come first, each
  // with its ash pile, before its debris.
  std::vector<street_car> got;
  for (const wreck& w : wrecks_of("north")) {
    if (w.model == "act03_dmgCar_ashPile") continue;
    if (!is_one_of(w.model, car_models, 3)) break;
    got.push_back({static_cast<int>(std::lround((w.at.x - 5.0f) / 10.0f)), w.at.z > 100.0f, w.model});
  }
  EXPECT_EQ(got, want);
}

// Wide sidewalks make the corner curves long enough (about 100 m) to hold
// two car places each. The lanes of a side run into one end of their street
// and turn there through the corner node on that side; only streets with
// corner nodes on both sides (the inner ones) turn cars onto them, and each
// such car stands on its curve, moved by at most 0.15 m.
TEST_F(StreetWreckage, CornerCarsStandOnTheTurnsOfStreetsWithCornersOnBothSides) {
  add_region("north", -1000, -1000, 1000, 1000);
  road_grid_desc g;
  g.block = 400;
  g.profiles[0].sidewalk_width = 60;
  start_city(road_grid(g));
  std::vector<uint32_t> turns;
  for (uint32_t i = 0; i < g_road_network->segments.count; ++i) {
    const road_segment* s = g_road_network->segments.data[i];
    if ((s->side_flags[0] | s->side_flags[1]) & road_segment::side_open) continue;
    turns.push_back(s->node[0][0]);
    turns.push_back(s->node[1][1]);
  }
  ASSERT_FALSE(turns.empty());
  auto distance_to_curve = [](uint32_t node, const vector3d& p) {
    const road_node_state* c = road_node_get_state(node);
    float best = 1e9f;
    for (int i = 0; i <= 1000; ++i) {
      vector3d q = corner_curve_evaluate(*c, static_cast<float>(i) / 1000.0f);
      best = std::min(best, std::hypot(q.x - p.x, q.z - p.z));
    }
    return best;
  };

  place_region_wreckage(find("north"));
  int corner_cars = 0;
  for (const wreck& w : wrecks_of("north")) {
    if (!is_one_of(w.model, car_models, 3)) continue;
    // Cars of the straight passes stand within 10.5 m of a street's axis.
    const float dx = std::fabs(w.at.x - 400.0f * std::round(w.at.x / 400.0f));
    const float dz = std::fabs(w.at.z - 400.0f * std::round(w.at.z / 400.0f));
    if (dx <= 10.5f || dz <= 10.5f) continue;
    ++corner_cars;
    float best = 1e9f;
    for (uint32_t n = 0; n < g_road_network->nodes.count; ++n) best = std::min(best, distance_to_curve(n, w.at));
    float on_turn = 1e9f;
    for (uint32_t n : turns) on_turn = std::min(on_turn, distance_to_curve(n, w.at));
    EXPECT_LT(on_turn, 0.25f) << w.at.x << " " << w.at.z;
    EXPECT_EQ(on_turn, best) << "on a turn the lanes take";
  }
  EXPECT_GT(corner_cars, 0);
}

}  // namespace
