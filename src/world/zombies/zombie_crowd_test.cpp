#include "world/zombies/zombie_crowd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "world/missions/mission_state.h"

namespace {

// A zombie: an actor with nothing loaded.
class test_zombie : public actor {
 public:
  test_zombie() : actor(string_hash("zombie"), 0) {}
};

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
  bool blocked = false;
  world_entity_list list;
  std::vector<uint32_t> made;  // handles of every entity made
} *g = nullptr;

bool same(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

zombie_crowd_world_services services() {
  zombie_crowd_world_services s{};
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
  s.place_impostor = [](zombie_impostor* slot, const vector3d&, const vector3d& view) {
    g->calls.push_back("place");
    slot->transform.set_identity();
    slot->transform.m[3][0] = view.x * 150.0f;
    slot->transform.m[3][2] = view.z * 150.0f;
    slot->life = 32;
    slot->fade_step = 32;
    return true;
  };
  s.make_real_zombie = [](zombie_impostor* slot, const vector3d&, const vector3d&) {
    g->calls.push_back("real");
    slot->fade_step = zombie_impostor::fade_out_step;
  };
  s.retire_zombie = [](entity_base* z) { g->calls.push_back("retire " + std::to_string(z->handle)); };
  s.world_entities = [] { return &g->list; };
  s.begin_pool_creation = [] { g->calls.push_back("begin"); };
  s.end_pool_creation = [] { g->calls.push_back("end"); };
  s.create_zombie = []() -> entity_base* {
    if (g->creations_left-- <= 0) return nullptr;
    entity_base* e = g->create_non_actor ? static_cast<entity_base*>(new entity(string_hash("not_actor"), 0))
                                         : new test_zombie();
    g->made.push_back(e->handle);
    g->list.add(e);
    return e;
  };
  s.set_mini_map_active = [](entity_base* z, bool on) {
    g->calls.push_back(std::string("marker ") + (on ? "on" : "off"));
  };
  return s;
}

class ZombieCrowd : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    world = std::make_unique<crowd_world>();
    g = world.get();
    zombie_crowd_world.install(services());
    mission_state.install({nullptr, nullptr, [] { return g->blocked; }});
    crowd.active = 1;
  }
  void TearDown() override {
    crowd.clear_pool();
    for (uint32_t h : g->made)
      if (entity_base* e = entity_base_from_handle(h)) world_destroy_entity(&g->list, e);
    zombie_crowd_world.reset();
    mission_state.reset();
    g = nullptr;
    world.reset();
    entity_handle_table_free();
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

  std::unique_ptr<crowd_world> world;
  zombie_crowd crowd;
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
  EXPECT_EQ(g->made.size(), 9u);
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
  EXPECT_EQ(g->made.size(), 5u);
}

TEST_F(ZombieCrowd, PausedOrWithoutCameraNothingMoves) {
  g->paused = true;
  crowd.frame_advance(1.0f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());
  EXPECT_EQ(crowd.frame_timer, 0.0f);
}

TEST_F(ZombieCrowd, InactiveOrBlockedCrowdIsEmptied) {
  ready();
  ASSERT_EQ(crowd.slots.size(), 25u);
  ASSERT_EQ(crowd.zombies.size(), 9u);
  std::vector<uint32_t> pool = crowd.zombies;
  g->blocked = true;  // the mission manager blocks the crowd
  crowd.frame_advance(0.1f);
  EXPECT_TRUE(crowd.slots.empty());
  EXPECT_TRUE(crowd.zombies.empty());
  for (uint32_t h : pool) EXPECT_EQ(entity_from_handle(h), nullptr);
  g->blocked = false;
  crowd.active = 0;
  crowd.frame_advance(0.1f);
  EXPECT_TRUE(crowd.slots.empty());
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
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "real"), 1);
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
  EXPECT_TRUE(std::find(g->calls.begin(), g->calls.end(), "real") == g->calls.end());
}

TEST_F(ZombieCrowd, PlacementPacedByNearbyZombiesAndTwoPerFrame) {
  ready();
  crowd.blocked = 0;
  crowd.frame_advance(0.0f);  // no zombie visible: the first empty slot is passed over
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "place"), 2);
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
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "place"), 0);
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

  EXPECT_NE(std::find(g->calls.begin(), g->calls.end(), "retire " + std::to_string(far_one->handle)), g->calls.end());
  EXPECT_NE(std::find(g->calls.begin(), g->calls.end(), "retire " + std::to_string(zoned->handle)), g->calls.end());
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
  EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), "real"), 1);
  EXPECT_EQ(north.seen, 0);
}

}  // namespace
