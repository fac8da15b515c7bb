// The pool with real entities: live vehicles and their frame turns, the
// clears, the obstacle list and the light entities' collision callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/pool/traffic_pool_test_support.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/game_state.h"

namespace {

std::vector<entity_base*> destroyed;
std::vector<entity_base*> framed;
entity_base* held = nullptr;
entity*& hero_entity = g_game_state.hero;  // the record's, while a test runs
int32_t hero_damage = 0;

class TrafficEntities : public traffic_test::pool_test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    pool_test::SetUp();
    road_test::regions() = {{{-50, -10, -50}, {150, 10, 250}}};
    ASSERT_TRUE(load_and_build(road_test::isolated_segments(2, road_profile_two_way())));
    destroyed.clear();
    framed.clear();
    held = nullptr;
    hero_entity = nullptr;
    hero_damage = 0;
  }
  void TearDown() override {
    g_live_vehicle_list.clear();
    g_traffic_vehicle_table.clear();
    g_traffic_obstacles.count = 0;
    for (traffic_vehicle* r = m().head; r != nullptr; r = r->next) r->light_entity = nullptr;
    pool_test::TearDown();
    actors.clear();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  actor* make(const char* name, const vector3d& at) {
    actors.push_back(std::make_unique<actor>(string_hash(name), 0));
    actors.back()->set_abs_position(at);
    return actors.back().get();
  }
  std::vector<std::unique_ptr<actor>> actors;

  scoped_install<ai_world_services> hooks{ai_world, [] {
    ai_world_services s = ai_world();
    // These actors stand in no region: the spawning steps would clear them.
    s.spawn_and_lod_steps = [] {};
    return s;
  }()};
  scoped_install<ai_world_services> world_hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.destroy_entity = [](entity_base* v) { destroyed.push_back(v); };
    return s;
  }()};
  scoped_install<ai_world_services> vehicle_hooks{ai_world, [] {
    ai_world_services s = ai_world();
    s.script_holds = [](entity_base* v) { return v == held; };
    s.vehicle_frame = [](entity_base* v, float) { framed.push_back(v); };
    s.vehicle_position = [](entity_base* v, vector3d* out) {
      v->get_abs_position(*out);
      return true;
    };
    s.damage_hero = [](entity_base*, entity_base*, int32_t amount, const vector3d&) { hero_damage += amount; };
    return s;
  }()};
  scoped_game_state context{[] {
    game_state_record s = g_game_state;
    s.hero = nullptr;
    return s;
  }()};
};

// Six vehicles that waited equally all raise the running maximum in list
// order: the last four of them get the turn, and the two left out are the
// only record holders of the next frame.
TEST_F(TrafficEntities, TheLastFourRecordHoldersGetTheTurn) {
  for (int k = 0; k < 6; ++k) live_vehicle_list_add(make("v", vector3d(0, 0, 0))->handle);
  vehicle_frame_turns(0.1f);
  const uint8_t first[6] = {0, 0, 1, 1, 1, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_live_vehicle_list[k].turn, first[k]) << "vehicle " << k;
  vehicle_frame_turns(0.1f);
  const uint8_t second[6] = {1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_live_vehicle_list[k].turn, second[k]) << "vehicle " << k;
  // Rising waits make every vehicle a holder in turn: still only the last four.
  for (int k = 0; k < 6; ++k) g_live_vehicle_list[k].turn_timer = 0.01f * static_cast<float>(k);
  vehicle_frame_turns(0.1f);
  const uint8_t third[6] = {0, 0, 1, 1, 1, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_live_vehicle_list[k].turn, third[k]) << "vehicle " << k;
}

TEST_F(TrafficEntities, UpToFourVehiclesGetTheirTurnAndALoneOneEveryFrame) {
  actor* lone = make("lone", vector3d(0, 0, 0));
  live_vehicle_list_add(lone->handle);
  for (int f = 0; f < 3; ++f) {
    traffic_frame_advance(0.1f);
    ASSERT_EQ(g_live_vehicle_list.size(), 1u);
    EXPECT_EQ(g_live_vehicle_list[0].turn, 1) << "frame " << f;
    EXPECT_EQ(g_live_vehicle_list[0].turn_timer, 0.0f);
  }
  EXPECT_EQ(framed.size(), 3u);
  for (int k = 0; k < 5; ++k) live_vehicle_list_add(make("v", vector3d(0, 0, 0))->handle);
  traffic_frame_advance(0.1f);
  uint32_t turns = 0;
  for (const live_vehicle& v : g_live_vehicle_list) turns += v.turn;
  EXPECT_EQ(turns, 4u);
  // The vehicle left waiting keeps its time and goes first next frame.
  traffic_frame_advance(0.1f);
  uint32_t waited = 0;
  for (const live_vehicle& v : g_live_vehicle_list) waited += v.turn_timer == 0.0f ? 0u : 1u;
  EXPECT_GE(waited, 1u);
  // A vehicle gone from the world leaves the list.
  const uint32_t gone = g_live_vehicle_list.back().handle;
  actors.pop_back();
  traffic_frame_advance(0.1f);
  EXPECT_EQ(live_vehicle_list_find(gone), g_live_vehicle_list.end());
  EXPECT_EQ(g_live_vehicle_list.size(), 5u);
}

TEST_F(TrafficEntities, ClearingKeepsWhatAScriptHoldsUnlessForced) {
  actor* a = make("a", vector3d(0, 0, 0));
  actor* b = make("b", vector3d(0, 0, 0));
  live_vehicle_list_add(a->handle);
  live_vehicle_list_add(b->handle);
  place(0, 10.0f);
  held = a;
  traffic_clear(false);
  EXPECT_EQ(destroyed, std::vector<entity_base*>{b});
  EXPECT_EQ(m().count, 0);
  destroyed.clear();
  traffic_clear(true);
  EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(TrafficEntities, ClearingNearMeasuresVehiclesOnTheGround) {
  actor* high = make("high", vector3d(0, 40, 0));
  actor* far = make("far", vector3d(30, 0, 0));
  live_vehicle_list_add(high->handle);
  live_vehicle_list_add(far->handle);
  traffic_clear_near(vector3d(0, 0, 0), 20.0f, false);
  EXPECT_EQ(destroyed, std::vector<entity_base*>{high});
}

TEST_F(TrafficEntities, AnObstacleAheadHoldsTheRecordUntilItIsOutOfTheBox) {
  traffic_vehicle* r = place(0, 20.0f, 6.0f);
  const vector3d p = position(r);
  const vector3d f(r->transform.m[2][0], r->transform.m[2][1], r->transform.m[2][2]);
  const vector3d side = vector3d_cross(vector3d(0, 1, 0), f);
  actor* thing = make("thing", p);
  struct row {
    float ahead, aside;
    bool holds;
  } rows[] = {{4.0f, 1.0f, true}, {8.2f, 0.0f, true}, {8.25f, 0.0f, false},
              {4.0f, 3.0f, false}, {-1.0f, 0.0f, false}, {0.0f, 0.0f, false}};
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << c.ahead << " ahead, " << c.aside << " aside");
    g_traffic_obstacles.count = 0;
    r->flags &= ~traffic_flag_obstacle;
    ASSERT_TRUE(traffic_obstacle_add(r, thing->handle));
    thing->set_abs_position(vector3d_add(p, vector3d_add(vector3d_scale(f, c.ahead), vector3d_scale(side, c.aside))));
    traffic_check_obstacles(m());
    EXPECT_EQ(g_traffic_obstacles.count, c.holds ? 1u : 0u);
    EXPECT_EQ((r->flags & traffic_flag_obstacle) != 0, c.holds);
  }
}

TEST_F(TrafficEntities, ALightEntityHitByAnActorAheadStopsAndListsIt) {
  traffic_vehicle* r = place(0, 20.0f, 9.0f);
  actor* light = make("light", position(r));
  r->light_entity = light;
  r->light_entity_handle = light->handle;
  traffic_vehicle_table_file(r);
  const vector3d f(r->transform.m[2][0], r->transform.m[2][1], r->transform.m[2][2]);
  actor* walker = make("walker", vector3d_add(position(r), vector3d_scale(f, 2.0f)));
  entity_collision_event e;
  e.set(walker->handle, f, f);
  traffic_light_collision(&e, light->handle, 0);
  EXPECT_EQ(r->speed, 0.0f);
  EXPECT_NE(r->flags & traffic_flag_obstacle, 0u);
  ASSERT_EQ(g_traffic_obstacles.count, 1u);
  EXPECT_EQ(g_traffic_obstacles.pairs[0].entity, walker->handle);
  // The hero standing still is hurt by a fast car, and the car drives on.
  g_traffic_obstacles.count = 0;
  r->flags &= ~traffic_flag_obstacle;
  r->speed = 9.0f;
  hero_entity = walker;
  traffic_light_collision(&e, light->handle, 0);
  EXPECT_EQ(hero_damage, 10);
  EXPECT_EQ(r->speed, 9.0f);
  // Behind the record nothing happens.
  g_traffic_obstacles.count = 0;
  r->flags &= ~traffic_flag_obstacle;
  walker->set_abs_position(vector3d_sub(position(r), vector3d_scale(f, 2.0f)));
  traffic_light_collision(&e, light->handle, 0);
  EXPECT_EQ(g_traffic_obstacles.count, 0u);
  EXPECT_EQ(hero_damage, 10);
}

}  // namespace

namespace {

// The traffic code's thread files and unfiles light entities while the AI's
// jobs and the hero's states read the table from threads of their own: the
// readers only ever find a light entity's own record, and the table ends as
// the writer left it.
TEST_F(TrafficEntities, TheTrafficTableIsReadWhileItIsWritten) {
  constexpr int cars = 64;
  std::vector<traffic_vehicle*> records;
  std::vector<entity_base*> lights;
  for (int i = 0; i < cars; ++i) {
    traffic_vehicle* r = traffic_take_record(m());
    ASSERT_NE(r, nullptr);
    actor* light = make("light", vector3d(0, 0, 0));
    r->light_entity = light;
    r->light_entity_handle = light->handle;
    records.push_back(r);
    lights.push_back(light);
  }
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::atomic<uint32_t> seen{0};
  auto reader = [&](int which) {
    while (!done.load(std::memory_order_relaxed)) {
      for (entity_base* e : lights) {
        const traffic_vehicle* r = traffic_vehicle_table_find(e);
        if (r != nullptr && r->light_entity != e) wrong.fetch_add(1);
        if (r != nullptr) seen.fetch_add(1, std::memory_order_relaxed);
        if (which == 0) traffic_vehicle_table::contains(e->handle);
        if (which == 1) traffic_vehicle_table::set_held(e->handle, true);
        if (which == 2) traffic_vehicle_table::is_held(e->handle);
      }
    }
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) readers.emplace_back(reader, t);
  // At least this many rounds, and on until a reader has found a filed
  // record (a loaded machine may give the readers no processor at first).
  constexpr int rounds = 1500;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int round = 0;
  for (; round < rounds || (seen.load() == 0 && std::chrono::steady_clock::now() < give_up); ++round)
    for (int i = 0; i < cars; ++i) {
      if ((round + i) % 2 == 0) traffic_vehicle_table_file(records[i]);
      else traffic_vehicle_table_unfile(records[i]);
    }
  const int last_round = round - 1;
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_GT(seen.load(), 0u);
  for (int i = 0; i < cars; ++i) {
    const bool filed = (last_round + i) % 2 == 0;
    EXPECT_EQ(traffic_vehicle_table_contains(lights[i]), filed) << i;
    EXPECT_EQ((records[i]->flags & traffic_flag_listed) != 0, filed) << i;
  }
  for (traffic_vehicle* r : records) {
    traffic_vehicle_table_unfile(r);
    r->light_entity = nullptr;
    r->light_entity_handle = 0;
    traffic_free_record(m(), r);
  }
}

}  // namespace
