#include "world/zombies/zombie_crowd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "ai/traffic/road/road_network.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "render/world_data/city_data.h"
#include "world/streaming/pack_entity_list.h"
#include "world/zombies/zombie_manager.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

// The game round the crowd: the camera, the hero and the ped zones it
// reads, the world's entity list with a "s1_zombie" actor template, and a
// road network of one street with a sidewalk for the impostors to stand on.
// The crowd is the zombie manager's, so that a slot turns into one of its
// pool's zombies.
struct crowd_world {
  bool paused = false;
  bool has_camera = true;
  vector3d camera{0, 0, 0};
  vector3d axis2{0, 0, 1};
  vector3d hero_axis{1, 0, 0};
  std::vector<std::pair<vector3d, uint32_t>> zones;  // point zones: exactly this position
  std::vector<std::string> calls;
  int creations_left = 100;
  bool create_non_actor = false;
  world_entity_list list;
  int made = 0;  // entities made from the template
  std::unique_ptr<fixture_buffer> zombie_image, other_image;

  gb_map roads{};
  road_profile street{};
  road_profile* profiles[1] = {&street};
  road_segment segment{};
  road_segment* segments[1] = {&segment};
} *g = nullptr;

bool same(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

world_game_services services() {
  world_game_services s = world_game();
  s.paused = [] { return g->paused; };
  s.camera = [](vector3d* p, vector3d* a) {
    *p = g->camera;
    *a = g->axis2;
    return g->has_camera;
  };
  s.hero_axis2 = [](vector3d* a) {
    *a = g->hero_axis;
    return true;
  };
  s.in_zone = [](const vector3d& p, uint32_t kind) {
    for (const auto& z : g->zones)
      if (z.second == kind && same(z.first, p)) return true;
    return false;
  };
  s.begin_pool_creation = [] { g->calls.push_back("begin"); };
  s.end_pool_creation = [] { g->calls.push_back("end"); };
  s.set_mini_map_active = [](entity_base* z, bool on) {
    g->calls.push_back(std::string("marker ") + (on ? "on" : "off"));
  };
  return s;
}

// The template "s1_zombie": an actor, or a plain entity when the world makes
// the wrong kind; none once the creations allowed are used up.
bool find_template(uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
  if (name != compute_string_hash("s1_zombie") || g->creations_left-- <= 0) return false;
  fixture_buffer& b = g->create_non_actor ? *g->other_image : *g->zombie_image;
  *image = b.data();
  *size = static_cast<uint32_t>(b.size());
  *slot = nullptr;
  ++g->made;
  return true;
}

class ZombieCrowd : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    world = std::make_unique<crowd_world>();
    g = world.get();
    record.emplace(game_state_record{.world_entities = &g->list});
    entity_image_contents zombie;
    zombie.class_name = "actor";
    zombie.id = compute_string_hash("s1_zombie");
    g->zombie_image = std::make_unique<fixture_buffer>(entity_image_write(zombie));
    entity_image_contents other;
    other.id = compute_string_hash("not_actor");
    g->other_image = std::make_unique<fixture_buffer>(entity_image_write(other));
    entity_world_services e = entity_world();
    e.find_entity_template = find_template;
    entity_world.install(e);  // the fixture's tear-down resets it
    // A street along x at z = 150 with a sidewalk, far ahead of the camera.
    g->roads.points.push_back(vector3d(-100.0f, 0.0f, 150.0f));
    g->roads.points.push_back(vector3d(100.0f, 0.0f, 150.0f));
    g->street.road_width = 6.0f;
    g->street.sidewalk_width = 3.0f;
    g->roads.profiles.count = 1;
    g->roads.profiles.data = g->profiles;
    g->segment.point_a = 0;
    g->segment.point_b = 1;
    g->roads.segments.count = 1;
    g->roads.segments.data = g->segments;
    saved_roads = g_road_network;
    g_road_network = &g->roads;
    world_game.install(services());
    g_zombie_manager = &manager;
    crowd.active = 1;
  }
  void TearDown() override {
    crowd.clear_pool();
    while (!g->list.entities.empty()) world_destroy_entity(&g->list, g->list.entities.back());
    g_zombie_manager = nullptr;
    world_game.reset(&world_game_services::paused);
    world_game.reset(&world_game_services::camera);
    world_game.reset(&world_game_services::hero_axis2);
    world_game.reset(&world_game_services::in_zone);
    world_game.reset(&world_game_services::begin_pool_creation);
    world_game.reset(&world_game_services::end_pool_creation);
    world_game.reset(&world_game_services::set_mini_map_active);
    g_road_network = saved_roads;
    g->roads.points.release();
    g->roads.profiles = {};
    g->roads.segments = {};
    record.reset();
    g = nullptr;
    world.reset();
    world_fixture::TearDown();
  }
  // A live impostor at (x, y, z) with an identity transform.
  zombie_impostor& put(size_t i, float x, float y, float z, uint8_t life = 255, int8_t fade = 0) {
    zombie_impostor& s = crowd.slots[i];
    s.transform.set_identity();
    s.transform.m[3][0] = x;
    s.transform.m[3][1] = y;
    s.transform.m[3][2] = z;
    s.life = life;
    s.fade_step = fade;
    s.orientation_mask = 0;
    s.seen = 0;
    return s;
  }
  // Slots and a full pool ready, so a frame only runs the decisions.
  void ready() {
    crowd.blocked = 1;  // no placements unless a test wants them
    crowd.frame_advance(0.0f);
    g->calls.clear();
  }
  // The pool's zombies that a slot has turned real: shown again and back on
  // the mini map.
  int made_real() const {
    int n = 0;
    for (uint32_t h : crowd.zombies)
      if (entity_base* e = entity_base_from_handle(h)) n += (e->flags & entity_base::flag_visible) != 0;
    EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "marker on"), n);
    return n;
  }
  size_t placed() const {
    return static_cast<size_t>(
        std::count_if(crowd.slots.begin(), crowd.slots.end(), [](const zombie_impostor& s) { return !s.empty(); }));
  }

  std::unique_ptr<crowd_world> world;
  std::optional<scoped_game_state> record;  // the world's list is the fixture's
  gb_map* saved_roads = nullptr;
  zombie_manager manager;
  zombie_crowd& crowd = manager.crowd;
};

TEST(ZombieImpostor, AdvanceFadesAndStops) {
  struct {
    uint8_t life;
    int8_t step;
    uint8_t life_after;
    int8_t step_after;
  } cases[] = {{0, 32, 32, 32},     {224, 32, 255, 0}, {240, 32, 255, 0}, {32, -32, 0, 0},
               {20, -32, 0, 0},     {64, -32, 32, -32}, {255, 0, 255, 0},  {255, -32, 223, -32}};
  for (const auto& c : cases) {
    zombie_impostor s{};
    s.life = c.life;
    s.fade_step = c.step;
    s.advance();
    EXPECT_EQ(s.life, c.life_after) << int(c.life) << " " << int(c.step);
    EXPECT_EQ(s.fade_step, c.step_after) << int(c.life) << " " << int(c.step);
  }
  zombie_impostor s{};
  s.life = 100;
  s.fade_out();
  EXPECT_EQ(static_cast<uint8_t>(s.fade_step), 0xE0);
}

TEST_F(ZombieCrowd, FillPoolCreatesUpToNineHiddenActors) {
  crowd.fill_pool();
  ASSERT_EQ(crowd.zombies.size(), 9u);
  EXPECT_EQ(g->calls.front(), "begin");
  EXPECT_EQ(g->calls.back(), "end");
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "marker off"), 9);
  for (uint32_t h : crowd.zombies) {
    entity_base* e = entity_base_from_handle(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & entity_base::flag_visible, 0u);
  }
  g->calls.clear();
  crowd.fill_pool();  // full: creates nothing
  EXPECT_EQ(g->made, 9);
  EXPECT_EQ(g->calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(ZombieCrowd, FillPoolStopsAtAFailureOrANonActor) {
  g->creations_left = 4;
  crowd.fill_pool();
  EXPECT_EQ(crowd.zombies.size(), 4u);
  g->creations_left = 100;
  g->create_non_actor = true;
  crowd.fill_pool();
  EXPECT_EQ(crowd.zombies.size(), 4u);
  EXPECT_EQ(g->made, 5);
}

TEST_F(ZombieCrowd, PausedOrWithoutCameraNothingMoves) {
  g->paused = true;
  crowd.frame_advance(1.0f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());
  EXPECT_EQ(crowd.frame_timer, 0.0f);
}

TEST_F(ZombieCrowd, AnInactiveCrowdIsEmptied) {
  ready();
  ASSERT_EQ(crowd.slots.size(), 25u);
  ASSERT_EQ(crowd.zombies.size(), 9u);
  std::vector<uint32_t> pool = crowd.zombies;
  crowd.active = 0;
  crowd.frame_advance(0.1f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());
  for (uint32_t h : pool) EXPECT_EQ(entity_from_handle(h), nullptr);
}

TEST_F(ZombieCrowd, AnimationFrameAdvancesAndWraps) {
  ready();
  crowd.frame_advance(0.1f);
  EXPECT_EQ(crowd.frame, 0u);
  crowd.frame_advance(0.05f);
  EXPECT_EQ(crowd.frame, 1u);
  EXPECT_EQ(crowd.frame_timer, 0.0f);
  for (int i = 0; i < 15; ++i) crowd.frame_advance(0.2f);
  EXPECT_EQ(crowd.frame, 0u);  // 16 frames of 4 x 4
}

TEST_F(ZombieCrowd, SlotDecisionsByDistanceViewAndFade) {
  ready();
  zombie_impostor& far_away = put(0, 0, 0, 250);
  zombie_impostor& near_seen = put(1, 0, 0, 30);
  zombie_impostor& near_fading_in = put(2, 0, 0, 30, 64, 32);
  zombie_impostor& near_aside = put(3, 30, 0, 10);
  zombie_impostor& near_but_high = put(4, 0, 100, 30);
  crowd.frame_advance(0.0f);

  EXPECT_EQ(far_away.fade_step, -32);
  EXPECT_EQ(far_away.life, 191);  // faded, advanced twice more in view
  EXPECT_EQ(far_away.seen, 1);
  EXPECT_EQ(made_real(), 1);
  EXPECT_EQ(near_seen.fade_step, -32);  // handed to a real zombie
  EXPECT_EQ(near_fading_in.fade_step, -32);
  EXPECT_EQ(near_aside.fade_step, -32);
  EXPECT_EQ(near_aside.seen, 0);
  // Too high above the camera to turn real, and out of the cone (the
  // direction is normalised with its height): it fades as one behind the view.
  EXPECT_EQ(near_but_high.fade_step, -32);
  EXPECT_EQ(near_but_high.seen, 0);
  // Identity axes seen along +z: only the front view (axis 0 across the view).
  EXPECT_EQ(near_seen.seen, 1);
  EXPECT_EQ(near_seen.orientation_mask, 2);
  EXPECT_EQ(far_away.orientation_mask, 2);
}

TEST_F(ZombieCrowd, AtMostThreeSlotsFadeBehindTheViewPerFrame) {
  ready();
  for (size_t i = 0; i < 5; ++i) put(i, 10.0f + i, 0, -100);
  zombie_impostor& dead_behind = put(5, 0, 0, -100);  // exactly behind: c is -1
  crowd.frame_advance(0.0f);
  int faded = 0;
  for (size_t i = 0; i < 5; ++i) faded += crowd.slots[i].fade_step == -32;
  EXPECT_EQ(faded, 3);
  EXPECT_EQ(crowd.slots[3].fade_step, 0);
  EXPECT_EQ(dead_behind.fade_step, 0);
}

TEST_F(ZombieCrowd, SlotsInZonesFadeAndSkipTheRest) {
  ready();
  zombie_impostor& zoned = put(0, 0, 0, 30);
  g->zones.push_back({vector3d(0, 0, 30), 8});
  crowd.frame_advance(0.0f);
  EXPECT_EQ(zoned.fade_step, -32);
  EXPECT_EQ(zoned.seen, 0);
  EXPECT_EQ(made_real(), 0);
}

TEST_F(ZombieCrowd, PlacementPacedByNearbyZombiesAndTwoPerFrame) {
  ready();
  crowd.blocked = 0;
  crowd.frame_advance(0.0f);  // no zombie visible: the first empty slot is passed over
  EXPECT_EQ(placed(), 2u);
  EXPECT_TRUE(crowd.slots[0].empty());
  EXPECT_FALSE(crowd.slots[1].empty());
  EXPECT_FALSE(crowd.slots[2].empty());
  EXPECT_EQ(crowd.placed_this_frame, 2u);

  // Two real zombies near the camera: three more empty slots are passed over.
  for (size_t i = 0; i < 2; ++i) {
    entity_base* z = entity_base_from_handle(crowd.zombies[i]);
    z->set_abs_position(vector3d(5.0f, 0, 5.0f));
    z->flags |= entity_base::flag_visible;
  }
  for (auto& s : crowd.slots) s = zombie_impostor{{}, 0, 0, 0, 0};
  g->calls.clear();
  crowd.frame_advance(0.0f);
  EXPECT_TRUE(crowd.slots[0].empty() && crowd.slots[1].empty() && crowd.slots[2].empty());
  EXPECT_FALSE(crowd.slots[3].empty());
  EXPECT_FALSE(crowd.slots[4].empty());

  for (auto& s : crowd.slots) s = zombie_impostor{{}, 0, 0, 0, 0};
  crowd.blocked = 1;
  g->calls.clear();
  crowd.frame_advance(0.0f);
  EXPECT_EQ(placed(), 0u);
}

TEST_F(ZombieCrowd, RealZombiesFarAwayTurnBackIntoImpostors) {
  ready();
  entity_base* far_one = entity_base_from_handle(crowd.zombies[0]);
  entity_base* zoned = entity_base_from_handle(crowd.zombies[1]);
  far_one->set_abs_position(vector3d(0, 0, 70));  // ahead, beyond 65
  far_one->flags |= entity_base::flag_visible;
  zoned->set_abs_position(vector3d(1, 0, 1));
  zoned->flags |= entity_base::flag_visible;
  g->zones.push_back({vector3d(1, 0, 1), 7});
  put(0, 0, 100, 30);  // the first slot is taken
  crowd.frame_advance(0.0f);

  for (entity_base* retired : {far_one, zoned}) {
    SCOPED_TRACE(retired->handle);
    vector3d at;
    retired->get_abs_position(at);
    EXPECT_EQ(at.y, -999.0f) << "parked";
    EXPECT_EQ(retired->flags & entity_base::flag_visible, 0u);
  }
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "marker off"), 2);
  const zombie_impostor& back = crowd.slots[1];
  EXPECT_EQ(back.transform.m[3][0], 0.0f);
  EXPECT_EQ(back.transform.m[3][2], 70.0f);
  // Handed back with life 32 fading in, then advanced three times by the
  // slot walk (it lies in the view cone).
  EXPECT_EQ(back.fade_step, 32);
  EXPECT_EQ(back.life, 128);
  EXPECT_EQ(back.seen, 1);
  EXPECT_EQ(crowd.zombies.size(), 9u);  // retired zombies stay in the pool
  EXPECT_EQ(crowd.slots[2].life, 0);   // the zoned one left no picture
}

TEST_F(ZombieCrowd, ViewFallsBackToTheHeroWhenTheCameraLooksStraightDown) {
  ready();
  g->axis2 = vector3d(0, -1, 0);
  g->hero_axis = vector3d(2, 0, 0);  // normalised to +x
  zombie_impostor& east = put(0, 30, 0, 0);
  zombie_impostor& north = put(1, 0, 0, 30);
  crowd.frame_advance(0.0f);
  EXPECT_EQ(east.seen, 1);
  EXPECT_EQ(made_real(), 1);
  EXPECT_EQ(north.seen, 0);
}

// The pool's choice of the zombie that replaces an impostor, the camera at
// the origin looking along +z. A hidden or suspended zombie is taken at once;
// otherwise the farthest (horizontally) of those outside the cone, which is
// tested against cos 35° with the offset not normalised: a zombie half a unit
// ahead counts as outside, one a hundred units aside and one ahead as inside.
// A stale handle is dropped and then no candidate is taken.
TEST_F(ZombieCrowd, ThePoolChoiceTakesAHiddenZombieAtOnceElseTheFarthestOutsideTheCone) {
  enum kind { shown, hidden, suspended, stale };
  struct member {
    kind k;
    vector3d at;
  };
  struct pool_case {
    const char* name;
    std::vector<member> pool;
    int chosen;  // index into the pool, -1 for none
  };
  const pool_case cases[] = {
      {"empty pool", {}, -1},
      {"hidden first beats a farther candidate", {{hidden, {0, 0, -5}}, {shown, {0, 0, -100}}}, 0},
      {"a suspended one is taken at once",
       {{shown, {0, 0, -100}}, {suspended, {0, 0, -5}}, {hidden, {0, 0, -6}}},
       1},
      {"the farthest behind", {{shown, {0, 0, -10}}, {shown, {30, 0, -50}}, {shown, {0, 0, -20}}}, 1},
      {"equal distances keep the first", {{shown, {-50, 0, -10}}, {shown, {50, 0, -10}}}, 0},
      {"height does not count", {{shown, {0, 500, -10}}, {shown, {0, 0, -20}}}, 1},
      {"v is not normalised", {{shown, {0, 0, 0.5f}}, {shown, {100, 0, 1}}}, 0},
      {"all in the cone", {{shown, {0, 0, 30}}, {shown, {5, 0, 40}}}, -1},
      {"a stale handle stops the choice", {{shown, {0, 0, -100}}, {stale, {}}, {shown, {0, 0, -5}}}, -1},
      // The walk goes on after the erase, and a hidden one still ends it.
      {"a hidden one after a stale handle", {{shown, {0, 0, -100}}, {stale, {}}, {hidden, {0, 0, -5}}}, 2},
  };
  std::vector<uint32_t> all;
  for (int fill = 0; fill < 3; ++fill) {
    crowd.fill_pool();
    ASSERT_EQ(crowd.zombies.size(), 9u);
    all.insert(all.end(), crowd.zombies.begin(), crowd.zombies.end());
    crowd.zombies.clear();
  }
  size_t next = 0;
  for (const pool_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(next + c.pool.size(), all.size());
    std::vector<uint32_t> used(all.begin() + static_cast<std::ptrdiff_t>(next),
                               all.begin() + static_cast<std::ptrdiff_t>(next + c.pool.size()));
    next += c.pool.size();
    std::vector<uint32_t> live;
    for (size_t i = 0; i < c.pool.size(); ++i) {
      entity_base* e = entity_base_from_handle(used[i]);
      ASSERT_NE(e, nullptr);
      e->set_abs_position(c.pool[i].at);
      e->flags |= entity_base::flag_visible;
      e->flags2 &= ~entity_base::flags2_suspended;
      if (c.pool[i].k == hidden) e->flags &= ~entity_base::flag_visible;
      if (c.pool[i].k == suspended) e->flags2 |= entity_base::flags2_suspended;
      if (c.pool[i].k == stale)
        world_destroy_entity(&g->list, e);
      else
        live.push_back(used[i]);
    }
    crowd.zombies = used;
    zombie_impostor slot{};
    slot.transform.set_identity();
    slot.transform.m[3][0] = 7.0f;
    slot.transform.m[3][1] = 1.0f;
    slot.transform.m[3][2] = 9.0f;
    slot.life = 255;
    crowd.spawn_from_pool(&slot, vector3d(0, 0, 0), vector3d(0, 0, 1));
    EXPECT_EQ(static_cast<uint8_t>(slot.fade_step), 224u) << "the impostor is to be placed anew";
    EXPECT_EQ(crowd.zombies, live) << "only stale handles leave the pool";
    for (size_t i = 0; i < c.pool.size(); ++i) {
      if (c.pool[i].k == stale) continue;
      entity_base* e = entity_base_from_handle(used[i]);
      vector3d at;
      e->get_abs_position(at);
      EXPECT_EQ(same(at, vector3d(7.0f, 1.0f, 9.0f)), static_cast<int>(i) == c.chosen) << "member " << i;
    }
    crowd.zombies.clear();
  }
  crowd.zombies = all;  // the tear-down clears what is left
}

// Without an installer the crowd reads the game's record for the camera and
// the hero and fills its pool under the pack system's locks.

TEST(ZombieCrowdDefaults, TheCameraAndTheHeroComeFromTheGame) {
  entity_handle_table_init();
  {
    world_game.reset(&world_game_services::paused);
    world_game.reset(&world_game_services::camera);
    world_game.reset(&world_game_services::hero_axis2);
    world_game.reset(&world_game_services::in_zone);
    world_game.reset(&world_game_services::begin_pool_creation);
    world_game.reset(&world_game_services::end_pool_creation);
    world_game.reset(&world_game_services::set_mini_map_active);
    game_state_record no_game = g_game_state;
    no_game.hero = nullptr;
    no_game.current_camera = nullptr;
    scoped_game_state game(no_game);
    vector3d at, axis;
    EXPECT_FALSE(world_game().camera(&at, &axis)) << "no camera";
    EXPECT_FALSE(world_game().hero_axis2(&axis)) << "no hero";
    entity camera(string_hash("CAM"), 0);
    matrix4x4 po;
    po.set_identity();
    po.m[2][0] = 0.0f;
    po.m[2][1] = -1.0f;
    po.m[2][2] = 0.0f;
    po.m[3][0] = 4.0f;
    po.m[3][2] = -6.0f;
    camera.set_abs_po(po);
    g_game_state.current_camera = &camera;
    g_game_state.hero = &camera;
    ASSERT_TRUE(world_game().camera(&at, &axis));
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, -6.0f);
    EXPECT_EQ(axis.y, -1.0f);
    vector3d hero_axis;
    ASSERT_TRUE(world_game().hero_axis2(&hero_axis));
    EXPECT_EQ(hero_axis.y, -1.0f);
    g_game_state.current_camera = nullptr;
    g_game_state.hero = nullptr;
    // Without a zombie partition the context stays; both locks are let go.
    const uint32_t depth = resource_context_depth();
    world_game().begin_pool_creation();
    world_game().end_pool_creation();
    EXPECT_EQ(resource_context_depth(), depth);
    EXPECT_EQ(resource_system_lock.count, 0u);
    EXPECT_EQ(resource_context_lock.count, 0u);
  }
  entity_handle_table_free();
}

// The scripts switch the manager's bytes; its frame hands them to the crowd:
// off, nothing is made; on but suspended, the pool and the slots are made
// and nothing is placed; on, impostors are placed.
TEST_F(ZombieCrowd, TheScriptsSwitchesReachTheCrowdThroughTheManagersFrame) {
  EXPECT_EQ(zombie_manager{}.enabled, 0) << "no crowd until a script switches it on";
  manager.enabled = 0;
  manager.frame_advance(0.0f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());

  manager.enabled = 1;
  manager.suspended = 1;
  manager.frame_advance(0.0f);
  EXPECT_EQ(crowd.slots.size(), 25u);
  EXPECT_EQ(crowd.zombies.size(), 9u);
  EXPECT_EQ(placed(), 0u);

  manager.suspended = 0;
  manager.frame_advance(0.0f);
  EXPECT_EQ(placed(), 2u);

  manager.enabled = 0;
  manager.frame_advance(0.0f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());
}
// The zombies' pack (the first slot of partition 9) as a real partition's
// slot, with the world's entity lists installed: the default pool creation
// pushes its context, and unloading it runs the slot's own unload walk.
class ZombieCrowdPack : public ZombieCrowd {
 protected:
  void SetUp() override {
    ZombieCrowd::SetUp();
    saved_partitions = resource_partition_list;
    resource_partition_list.assign(10, nullptr);
    resource_partition_list[9] = &partition;
    home = new worldly_pack_slot();  // the partition deletes it
    home->key = resource_key(compute_string_hash("ACT3"), packfile_type);
    home->state = pack_slot_loaded;
    partition.slots.push_back(home);
    pack_streaming_services lists = pack_streaming();
    lists.entity_list_step = pack_entity_list_step;
    lists.take_entity_list = pack_entity_list_take;
    pack_streaming.install(lists);
    world_game.reset(&world_game_services::paused);
    world_game.reset(&world_game_services::camera);
    world_game.reset(&world_game_services::hero_axis2);
    world_game.reset(&world_game_services::in_zone);
    world_game.reset(&world_game_services::begin_pool_creation);
    world_game.reset(&world_game_services::end_pool_creation);
    world_game.reset(&world_game_services::set_mini_map_active);
    world_game_services s = services();
    s.begin_pool_creation = world_game().begin_pool_creation;
    s.end_pool_creation = world_game().end_pool_creation;
    world_game.install(s);
  }
  void TearDown() override {
    ZombieCrowd::TearDown();
    if (home->entity_list != nullptr && home->entity_list->list != nullptr)
      pack_entity_list_step(home->entity_list, home, nullptr);
    world_game.reset(&world_game_services::actor_context);
    pack_streaming.reset(&pack_streaming_services::entity_list_step);
    pack_streaming.reset(&pack_streaming_services::take_entity_list);
    resource_partition_list = saved_partitions;
  }
  std::vector<resource_partition*> saved_partitions;
  resource_partition partition{0, 9};
  worldly_pack_slot* home = nullptr;
};

// The act change unloads the zombies' pack under a full pool: its unload walk
// destroys the zombies it made, so their handles stop resolving, they leave
// the world's list and the pool lets them go instead of reaching freed
// entities.
TEST_F(ZombieCrowdPack, UnloadingTheZombiesPackTakesThePoolsZombiesWithIt) {
  crowd.fill_pool();
  ASSERT_EQ(crowd.zombies.size(), 9u);
  const std::vector<uint32_t> pooled = crowd.zombies;
  EXPECT_EQ(resource_context_depth(), 0u);
  EXPECT_FALSE(home->unload_step(nullptr));
  for (uint32_t h : pooled) EXPECT_EQ(entity_base_from_handle(h), nullptr);
  EXPECT_TRUE(g->list.entities.empty());
  // The stale handles are dropped and no zombie is taken this time.
  crowd.slots.resize(zombie_crowd::slot_count, zombie_impostor{{}, 0, 0, 0, 0});
  put(0, 0, 0, 10);
  crowd.spawn_from_pool(&crowd.slots[0], vector3d(0, 0, 0), vector3d(0, 0, 1));
  EXPECT_TRUE(crowd.zombies.empty());
}

// A pool the crowd empties itself, while its pack stays, leaves nothing in
// the pack's list for the later unload to destroy a second time.
TEST_F(ZombieCrowdPack, APoolClearedBeforeItsPackUnloadsLeavesThePackNothingToDestroy) {
  crowd.fill_pool();
  ASSERT_EQ(crowd.zombies.size(), 9u);
  ASSERT_NE(home->entity_list, nullptr);
  const auto* filed = static_cast<const pack_entity_vector*>(home->entity_list->list);
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->size(), 9u);
  crowd.clear_pool();
  EXPECT_TRUE(g->list.entities.empty());
  EXPECT_EQ(std::count(filed->begin(), filed->end(), nullptr), 9);
  EXPECT_FALSE(home->unload_step(nullptr));
}
}  // namespace
