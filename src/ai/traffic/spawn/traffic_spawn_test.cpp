#include "ai/traffic/spawn/traffic_spawn.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/traffic/pool/traffic_pool_test_support.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "entity/actor/actor.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace {

// One two-way road along x, 600 m long (lanes 2.5 and 7.5 m to either
// side). Its sides are closed, the profile keeping its lanes all the same,
// so that no lane is special (special lanes spawn once every 15 steps).
road_map_desc long_road() {
  road_map_desc m = road_test::isolated_segments(1, road_profile_two_way());
  m.points[1].x = 600.0f;
  m.profiles[0].flags |= road_profile::flag_open;
  m.segments[0].side_flags[0] = m.segments[0].side_flags[1] = road_segment::side_closed;
  return m;
}

class TrafficSpawn : public traffic_test::pool_test {
 protected:
  void SetUp() override {
    pool_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {650, 10, 50}}};
    ASSERT_TRUE(load_and_build(long_road()));
    traffic_spawn_reset();
    // Requests another test left unserved would be counted as this one's.
    g_traffic_acquire_queue.clear();
    set_camera(vector3d(0, 0, 0));
    g_traffic.density = 0.0f;
  }
  void TearDown() override {
    traffic_spawn_reset();
    pool_test::TearDown();
  }
  static void set_camera(const vector3d& p) {
    g_traffic.camera_ground.set_identity();
    g_traffic.camera_ground.m[3][0] = p.x;
    g_traffic.camera_ground.m[3][2] = p.z;
    g_traffic.camera_position = p;
  }
  road_segment* segment() { return g_road_network->segments.data[0]; }
  // The point and lane the attempt's one draw picks after srand(seed).
  vector3d drawn_point(uint32_t seed, int32_t* lane) {
    srand(seed);
    const int32_t r = rand();
    const mash_vector<uint16_t>& list = segment()->lists[r % 2];
    *lane = list.data[static_cast<uint32_t>(r) % list.count];
    const traffic_lane& l = g_traffic_lanes[*lane];
    const float length = vector3d_sub(l.end, l.start).length();
    return vector3d_add(l.start, vector3d_scale(l.unit_direction, (length - 11.0f) * r / 32767.0f));
  }
};

TEST_F(TrafficSpawn, DensityIsStoredAsAnEighth) {
  const struct {
    float in, stored;
  } rows[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0625f}, {1.0f, 0.125f}, {3.0f, 0.125f}};
  for (const auto& r : rows) {
    set_traffic_density(r.in);
    EXPECT_FLOAT_EQ(g_traffic.density, r.stored) << r.in;
  }
}

// The ring is closed at both ends: exactly 100 m and 600 m spawn, 99.9 m
// and 600.1 m do not. The state says near (6) or far (5) of 200 m.
TEST_F(TrafficSpawn, TheRingAroundTheCameraIsClosed) {
  const struct {
    float distance;
    bool spawns;
    int16_t lod;
  } rows[] = {{100.0f, true, 6}, {99.9f, false, 0}, {600.0f, true, 5}, {600.1f, false, 0}, {200.0f, true, 5}};
  for (const auto& row : rows) {
    traffic_clear_all();
    int32_t lane = -1;
    const vector3d p = drawn_point(7, &lane);
    set_camera(vector3d(p.x, 0.0f, p.z + row.distance));
    srand(7);
    traffic_spawn_attempt(segment());
    ASSERT_EQ(m().count, row.spawns ? 1 : 0) << row.distance;
    if (!row.spawns) continue;
    EXPECT_EQ(m().head->lane, lane);
    EXPECT_EQ(m().head->lod_state, row.lod) << row.distance;
    EXPECT_NE(m().head->handle, 0u);
  }
}

// With density 0 a lane that holds a vehicle takes no other (0 / c is the
// only load not above 0).
TEST_F(TrafficSpawn, DensityZeroGivesOneVehicleALane) {
  int32_t lane = -1;
  const vector3d p = drawn_point(7, &lane);
  set_camera(vector3d(p.x, 0.0f, p.z + 300.0f));
  place(static_cast<uint32_t>(lane), 550.0f);
  srand(7);
  traffic_spawn_attempt(segment());
  EXPECT_EQ(m().count, 1);
  g_traffic.density = 0.125f;
  srand(7);
  traffic_spawn_attempt(segment());
  EXPECT_EQ(m().count, 2) << "at full density the lane takes more";
}

// A new record must lie behind the lane's rearmost one, and more than 11 m
// from it; a rearmost record on a turn curve blocks the lane.
TEST_F(TrafficSpawn, SpawnPointsGoBehindTheRearmostRecord) {
  const traffic_lane& l = g_traffic_lanes[0];
  traffic_vehicle* r = place(0, 300.0f);
  const auto at = [&](float along) { return vector3d_add(l.start, vector3d_scale(l.unit_direction, along)); };
  EXPECT_FALSE(traffic_spawn_blocked(at(200.0f), 0));
  EXPECT_TRUE(traffic_spawn_blocked(at(290.0f), 0));
  EXPECT_TRUE(traffic_spawn_blocked(at(400.0f), 0));
  r->drive_mode = 1;
  EXPECT_TRUE(traffic_spawn_blocked(at(100.0f), 0));
  EXPECT_FALSE(traffic_spawn_blocked(at(100.0f), 1));
}

// The loaded region's segments are the spawn segments; at 192 records the
// step spawns nothing, below it the ring fills.
TEST_F(TrafficSpawn, NoSpawningAtTheRecordLimit) {
  active_region_take(0, vector3d(-50, -10, -50), vector3d(650, 10, 50));
  traffic_build_spawn_segments();
  active_region_release(0);
  ASSERT_EQ(traffic_spawn_segment_count(), 1u);
  EXPECT_EQ(traffic_spawn_segment(0), segment());
  set_camera(vector3d(300, 0, 300));
  for (int k = 0; k < 192; ++k) place(static_cast<uint32_t>(k % 4), 1.0f + static_cast<float>(k));
  traffic_spawn_step();
  EXPECT_EQ(m().count, 192);
  traffic_clear_all();
  traffic_spawn_step();
  EXPECT_GT(m().count, 0);
  EXPECT_LE(m().count, 4) << "density 0: one a lane";
}

// Beyond 180 records the farthest (from the camera, in x and z) go first.
TEST_F(TrafficSpawn, RemovalsTrimTheFarthestBeyondOneHundredEighty) {
  for (int k = 0; k < 181; ++k) place(static_cast<uint32_t>(k % 4), 2.0f * static_cast<float>(k));
  traffic_vehicle* farthest = nullptr;
  float most = -1.0f;
  for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) {
    const float d = position(r).x * position(r).x + position(r).z * position(r).z;
    if (d > most) {
      most = d;
      farthest = r;
    }
  }
  const uint32_t handle = farthest->handle;
  traffic_process_removals();
  EXPECT_EQ(m().count, 180);
  EXPECT_EQ(m().handles.resolve(handle), nullptr);
  EXPECT_TRUE(g_traffic_removal_queue.empty());
  // A stale handle in the queue is dropped.
  g_traffic_removal_queue.push_back(handle);
  traffic_process_removals();
  EXPECT_EQ(m().count, 180);
}

// Far (1) → within 200 m: a light entity is asked for and the record shows
// it 0.5 s later (2 → 0); out of 200 m it leaves view (3) and is far again
// 0.5 s later, its entity given back.
TEST_F(TrafficSpawn, TheLevelOfDetailWalk) {
  traffic_vehicle* r = place(0, 150.0f);
  ASSERT_EQ(r->lod_state, 1);
  set_camera(position(r));
  for (int k = 0; k < 30 && r->lod_state == 1; ++k) traffic_promote_scan();
  ASSERT_EQ(r->lod_state, 2);
  EXPECT_EQ(r->fade, 1.0f);
  ASSERT_EQ(g_traffic_acquire_queue.size(), 1u);
  EXPECT_EQ(g_traffic_acquire_queue[0].handle, r->handle);
  int steps = 0;
  while (r->lod_state == 2 && steps < 20) {
    traffic_lod_fade_step(r, 0.1f);
    ++steps;
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(r->lod_state, 0);
  traffic_lod_fade_step(r, 0.1f);
  EXPECT_EQ(r->fade, 1.0f);

  set_camera(vector3d_add(position(r), vector3d(0, 0, 250)));
  for (int k = 0; k < 30 && r->lod_state == 0; ++k) traffic_promote_scan();
  ASSERT_EQ(r->lod_state, 3);
  EXPECT_EQ(r->fade, 0.0f);
  for (int k = 0; k < 5; ++k) traffic_lod_fade_step(r, 0.1f);
  EXPECT_EQ(r->lod_state, 1);
}

TEST_F(TrafficSpawn, SpawnedStatesFadeInAndFadeOutRuns) {
  const struct {
    int16_t from, to;
    float fade_after;
  } rows[] = {{5, 1, 1.0f}, {6, 0, 1.0f}, {4, 4, 0.0f}};
  for (const auto& row : rows) {
    traffic_vehicle r;
    r.lod_state = row.from;
    r.fade = row.from == 4 ? 1.0f : 0.0f;
    for (int k = 0; k < 5; ++k) traffic_lod_fade_step(&r, 0.1f);
    EXPECT_EQ(r.lod_state, row.to) << row.from;
    EXPECT_EQ(r.fade, row.fade_after) << row.from;
  }
}

TEST_F(TrafficSpawn, TheFullZoneIsEightyMetresOfTheCamera) {
  EXPECT_TRUE(traffic_in_full_zone(vector3d(79.9f, 5.0f, 0.0f)));
  EXPECT_FALSE(traffic_in_full_zone(vector3d(80.0f, 0.0f, 0.0f)));
}

// The density check waits 3 s (20 s near the camera, none in clear mode)
// and then queues a record of a lane over its allowance.
TEST_F(TrafficSpawn, TheDensityCheckWaitsThenQueues) {
  const struct {
    uint8_t clear;
    uint32_t flags;
    float idle;
    bool queued;
  } rows[] = {{0, 0, 2.9f, false},  {0, 0, 3.1f, true},  {0, traffic_flag_near, 19.0f, false},
              {0, traffic_flag_near, 20.5f, true}, {1, 0, 0.1f, true}, {0, traffic_flag_in_view, 50.0f, false}};
  for (const auto& row : rows) {
    traffic_clear_all();
    g_traffic_removal_queue.clear();
    traffic_vehicle* a = place(0, 10.0f);
    place(0, 100.0f);
    m().clear_mode = row.clear;
    a->flags |= row.flags;
    a->last_moved = 0.0f;
    g_traffic.clock = row.idle;
    traffic_density_check(a);
    EXPECT_EQ(!g_traffic_removal_queue.empty(), row.queued) << row.idle << " " << row.flags;
  }
  m().clear_mode = 0;
}

// Enforcing density 0 leaves one record a lane, taking the rearmost first.
TEST_F(TrafficSpawn, EnforcingDensityKeepsTheFrontRecord) {
  place(0, 300.0f);
  place(0, 200.0f);
  traffic_vehicle* rear = place(0, 100.0f);
  place(1, 100.0f);
  enforce_traffic_density(0.0f);
  ASSERT_EQ(g_traffic_removal_queue.size(), 2u);
  EXPECT_EQ(g_traffic_removal_queue[0], rear->handle);
  traffic_process_removals();
  EXPECT_EQ(g_traffic_lanes[0].vehicle_count, 1);
  EXPECT_EQ(g_traffic_lanes[1].vehicle_count, 1);
}

// ---- with entities ----

std::vector<std::unique_ptr<actor>> made;
std::vector<entity_base*> destroyed_entities;
std::vector<uint32_t> unspawned;

entity_base* make_actor(uint32_t name) {
  made.push_back(std::make_unique<actor>(string_hash(name), 0));
  return made.back().get();
}
void note_destroyed(entity_base* e) { destroyed_entities.push_back(e); }
void note_unspawned(event*, uint32_t recipient, uint32_t) { unspawned.push_back(recipient); }

// The depot's "city" model, naming the light entity's template.
vehicle_model& city_model() {
  static vehicle_model v{};
  v.name = compute_string_hash("city");
  v.light_entity = compute_string_hash("light_car");
  return v;
}

class TrafficLightPool : public TrafficSpawn {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    TrafficSpawn::SetUp();
    traffic_light_pool_reset();
    made.clear();
    destroyed_entities.clear();
    unspawned.clear();
  }
  void TearDown() override {
    traffic_light_pool_reset();
    traffic_driver_list_clear();
    g_traffic_vehicle_table.clear();
    g_light_vehicle_set.clear();
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) r->light_entity = nullptr;
    TrafficSpawn::TearDown();
    made.clear();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  scoped_install<ai_world_services> pool_hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.find_model = [](const char*) -> const void* { return &city_model(); };
    return s;
  }()};
  scoped_install<ai_world_services> world_hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.destroy_entity = note_destroyed;
    s.create_light_entity = make_actor;
    return s;
  }()};
};

TEST_F(TrafficLightPool, PrewarmsTwoHundredHiddenEntitiesAndReusesThem) {
  traffic_light_pool_update();
  EXPECT_TRUE(traffic_light_pool_prewarmed());
  EXPECT_EQ(traffic_light_pool_pooled(), 200u);
  EXPECT_EQ(made.size(), 200u);
  EXPECT_EQ(made[0]->flags & entity_base::flag_visible, 0u);

  traffic_vehicle* r = place(0, 50.0f);
  traffic_request_light_entity(r);
  traffic_light_pool_update();
  EXPECT_EQ(made.size(), 200u) << "taken from the free list, not made";
  EXPECT_EQ(traffic_light_pool_pooled(), 199u);
  EXPECT_EQ(traffic_light_pool_in_use(), 1u);
  ASSERT_NE(r->light_entity, nullptr);
  EXPECT_NE(r->light_entity->flags & entity_base::flag_visible, 0u);
  EXPECT_TRUE(traffic_vehicle_table_contains(r->light_entity));

  traffic_return_light_entity(r);
  traffic_light_pool_update();
  EXPECT_EQ(traffic_light_pool_pooled(), 200u);
  EXPECT_EQ(traffic_light_pool_in_use(), 0u);
  EXPECT_TRUE(destroyed_entities.empty());
}

// The run's summary is printed after the traffic's shut-down has reset the
// pool, so the tally keeps the most the pool held, free and handed out.
TEST_F(TrafficLightPool, TheTallyKeepsTheMostHeldPastTheReset) {
  traffic_light_pool_update();
  traffic_vehicle* r = place(0, 50.0f);
  traffic_request_light_entity(r);
  traffic_light_pool_update();
  ASSERT_EQ(traffic_light_pool_pooled() + traffic_light_pool_in_use(), 200u);
  const uint32_t most = traffic_spawn_tally_get().light_entities_most;
  EXPECT_GE(most, 200u);
  traffic_return_light_entity(r);
  traffic_light_pool_reset();
  EXPECT_EQ(traffic_light_pool_pooled() + traffic_light_pool_in_use(), 0u);
  EXPECT_EQ(traffic_spawn_tally_get().light_entities_most, most);
}

// The release queue names entities by handle: one destroyed after it was
// queued is dropped, never touched.
TEST_F(TrafficLightPool, AnEntityGoneBeforeItsReleaseIsDropped) {
  traffic_light_pool_update();
  traffic_vehicle* r = place(0, 50.0f);
  traffic_request_light_entity(r);
  traffic_light_pool_update();
  entity_base* e = r->light_entity;
  traffic_return_light_entity(r);
  ASSERT_EQ(g_traffic_release_queue.size(), 1u);
  for (auto& a : made)
    if (a.get() == e) a.reset();
  traffic_light_pool_update();
  EXPECT_EQ(traffic_light_pool_pooled(), 199u);
  EXPECT_EQ(traffic_light_pool_in_use(), 0u);
  EXPECT_TRUE(destroyed_entities.empty());
}

// A request whose record is gone is dropped; one that cannot be served
// waits for the next frame.
TEST_F(TrafficLightPool, RequestsWaitWhenNoEntityCanBeMade) {
  traffic_vehicle* gone = place(0, 50.0f);
  traffic_request_light_entity(gone);
  traffic_remove_record(m(), gone);
  scoped_install<ai_world_services> none{ai_world, [] {
    ai_world_services s = ai_world();
    s.create_light_entity = [](uint32_t) -> entity_base* { return nullptr; };
    return s;
  }()};
  traffic_vehicle* r = place(1, 50.0f);
  traffic_request_light_entity(r);
  traffic_light_pool_update();
  EXPECT_EQ(traffic_light_pool_pooled(), 0u);
  ASSERT_EQ(g_traffic_acquire_queue.size(), 1u);
  EXPECT_EQ(g_traffic_acquire_queue[0].handle, r->handle);
}

// The pooled entity's collision callback only queues the collision (it may
// run under the collision lock); the next pool update, under the traffic
// lock, stops the record for the actor ahead.
TEST_F(TrafficLightPool, CollisionsReachTheRecordAtTheNextPoolUpdate) {
  traffic_light_pool_update();
  traffic_vehicle* r = place(0, 50.0f, 9.0f);
  traffic_request_light_entity(r);
  traffic_light_pool_update();
  ASSERT_NE(r->light_entity, nullptr);
  const vector3d f(r->transform.m[2][0], r->transform.m[2][1], r->transform.m[2][2]);
  entity_base* walker = make_actor(500);
  walker->set_abs_position(vector3d_add(position(r), vector3d_scale(f, 2.0f)));
  entity_collision_event e;
  e.set(walker->handle, f, f);
  r->light_entity->raise_event_object(&e);
  EXPECT_EQ(r->speed, 9.0f) << "nothing changes inside the collision code's call";
  traffic_light_pool_update();
  EXPECT_EQ(r->speed, 0.0f);
  EXPECT_NE(r->flags & traffic_flag_obstacle, 0u);
  g_traffic_obstacles.count = 0;
}

// At 12 drivers the farthest from the camera is unspawned before another
// joins.
TEST_F(TrafficLightPool, TheDriverListEvictsTheFarthestAtTwelve) {
  std::vector<entity_base*> drivers;
  for (int k = 0; k < 12; ++k) {
    entity_base* d = make_actor(static_cast<uint32_t>(100 + k));
    d->set_abs_position(vector3d(10.0f * static_cast<float>(k == 5 ? 50 : k), 0, 0));
    d->add_callback(string_hash("UNSPAWNED").value, note_unspawned, 0, false);
    traffic_driver_list_add(d->handle);
    drivers.push_back(d);
  }
  EXPECT_TRUE(destroyed_entities.empty());
  entity_base* next = make_actor(200);
  traffic_driver_list_add(next->handle);
  ASSERT_EQ(destroyed_entities.size(), 1u);
  EXPECT_EQ(destroyed_entities[0], drivers[5]);
  ASSERT_EQ(unspawned.size(), 1u);
  EXPECT_EQ(unspawned[0], drivers[5]->handle);
  EXPECT_EQ(traffic_driver_list().size(), 12u);
}

// With the lane table not ready the hero's car stays the light entity.
TEST_F(TrafficLightPool, ReplacingWithoutLanesReturnsTheEntity) {
  entity_base* e = make_actor(300);
  release_traffic_lanes();
  EXPECT_EQ(traffic_replace_with_vehicle(e), e);
  EXPECT_EQ(m().count, 0);
  EXPECT_TRUE(destroyed_entities.empty());
}

// Twelve full vehicles, all held by scripts: no room is made, nothing is
// promoted.
TEST_F(TrafficLightPool, NoRoomWhenEveryFullVehicleIsHeld) {
  scoped_install<ai_world_services> held{ai_world, [] {
    ai_world_services s = ai_world();
    s.script_holds = [](entity_base*) { return true; };
    s.vehicle_position = [](entity_base* v, vector3d* out) {
      v->get_abs_position(*out);
      return true;
    };
    return s;
  }()};
  for (int k = 0; k < 12; ++k) {
    entity_base* v = make_actor(static_cast<uint32_t>(400 + k));
    v->set_abs_position(vector3d(500, 0, 0));
    live_vehicle_list_add(v->handle);
  }
  traffic_vehicle* r = place(0, 10.0f);
  r->lod_state = 0;
  EXPECT_FALSE(traffic_make_room(r));
  EXPECT_EQ(traffic_vehicle_spawn_entity(r), nullptr);
  EXPECT_TRUE(m().is_in_use(m().index_of(r)));
  EXPECT_EQ(g_live_vehicle_list.size(), 12u);
}

}  // namespace
