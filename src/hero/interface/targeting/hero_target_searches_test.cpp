#include "hero/interface/targeting/hero_target_searches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "core/locks/recursive_lock.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/physical/physical_interface.h"

namespace {

struct registry {
  entity_base* nearest = nullptr;
  vector3d asked{0, 0, 0};
  float radius = 0.0f;
  entity_handle best = 0;
};
registry g_registry;

// The kit hero at the origin facing +z (no arena enemy), with AI actors
// placed by each test and the registered entities answered by g_registry.
class HeroTargetSearches : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->physical, nullptr);
    g_registry = registry{};
    hero_world_services s = hero_world();
    s.find_nearest_registered_entity = [](const vector3d& at, float radius) {
      g_registry.asked = at;
      g_registry.radius = radius;
      return g_registry.nearest;
    };
    s.find_best_registered_entity = [](entity_base*, const float*, uint32_t, const vector3d&) {
      return g_registry.best;
    };
    s.find_pole_midpoint = [](entity_base*, const vector3d&, float, vector3d*) { return false; };
    searches = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
    saved_stick = pi().axis_controls[0];
    pi().axis_controls[0] = &stick;
    stick.magnitude = 0.0f;
    saved_floor = ragdoll_gravity_floor();
    ragdoll_gravity_floor() = 3.25f;
    hero->physical->gravity_direction = vector3d{0.0f, -1.0f, 0.0f};
    pi().travel_heading = vector3d{0.0f, 0.0f, 1.0f};
  }
  void TearDown() override {
    ragdoll_gravity_floor() = saved_floor;
    if (hero != nullptr && hero->player != nullptr) pi().axis_controls[0] = saved_stick;
    actors.clear();
    searches.reset();
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  entity_handle add(const vector3d& at) { return actors.add(at)->handle; }
  void place(const vector3d& at) {
    matrix4x4& m = *hero->entity->world_po;
    m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z;
  }
  // The AI list's lock is free: another thread can take it.
  static bool lock_is_free() {
    bool taken = false;
    std::thread other([&] {
      recursive_lock_enter(ai_global_lock());
      taken = true;
      recursive_lock_release(ai_global_lock());
    });
    other.join();
    return taken;
  }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<scoped_install<hero_world_services>> searches;
  ai_actor_list_test::fake_actor_list actors;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
  float saved_floor = 0.0f;
};

// ---- the focus target ----

TEST_F(HeroTargetSearches, TheCurrentTargetStaysTheFocusWhileNearAndNotBehind) {
  const entity_handle ahead = add({0, 0, 20});
  struct row {
    const char* name;
    vector3d current;
    bool kept;
  };
  const row rows[] = {
      {"ahead in the band", {3, 0, 10}, true},
      {"to the side", {10, 0, 0}, true},
      {"just short of behind", {7.2f, 0, -7.0f}, true},
      {"behind, below cos 135", {0, 0, -10}, false},
      {"too near", {0, 0, 4}, false},
      {"within 5 past the far end", {0, 0, 34.5f}, true},
      {"further", {0, 0, 35.5f}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const entity_handle current = add(r.current);
    pi().current_target = current;
    pi().set_focus_target(0);
    pi().choose_focus_target(0);
    EXPECT_EQ(pi().get_focus_target(), r.kept ? current : ahead);
    actors.remove_last();
  }
  EXPECT_TRUE(lock_is_free());
}

TEST_F(HeroTargetSearches, TheFocusSearchLooksAlongTheStickAndReachesFurtherWithSpeed) {
  const entity_handle right = add({40, 0, 0});
  pi().current_target = 0;
  stick.magnitude = 1.0f;
  stick.ground_direction = vector3d{1, 0, 0};
  pi().choose_focus_target(0);
  EXPECT_EQ(pi().get_focus_target(), 0u) << "40 is past 30 at rest";
  hero->physical->velocity = vector3d{15, 0, 0};
  pi().choose_focus_target(0);
  EXPECT_EQ(pi().get_focus_target(), right) << "half speed: out to 40";
  hero->physical->velocity = vector3d{-15, 0, 0};
  pi().choose_focus_target(0);
  EXPECT_EQ(pi().get_focus_target(), 0u) << "moving away adds nothing";
}

// ---- the lock target and the side targets ----

TEST_F(HeroTargetSearches, CameraHint6LetsTheLockOnSearchLookAllRound) {
  const entity_handle behind = add({0, 0, -10});
  pi().current_target = 0;
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), 0u);
  pi().set_cam_hint_6(true);
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), behind);
  pi().set_cam_hint_6(false);
  EXPECT_TRUE(lock_is_free());
}

TEST_F(HeroTargetSearches, TheLockOnSearchTakesTheWebcastTargetUnderHint7AndACloserRegisteredEntity) {
  const entity_handle far_one = add({0, 0, 20});
  const entity_handle near_one = add({0, 0, 8});
  pi().current_target = 0;
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), near_one);
  g_registry.best = far_one;
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), near_one) << "the registered one is further";
  actors.remove_last();
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), far_one);
  g_registry.best = 0;
  pi().set_webcast_target(0x1234u);
  pi().set_cam_hint_7(true);
  pi().choose_lock_target(0.1f);
  EXPECT_EQ(pi().get_lock_target(), 0x1234u);
  pi().set_cam_hint_7(false);
}

TEST_F(HeroTargetSearches, SideTargetsChainFromTheHeroAndAFreshAttackKeepsTheLock) {
  const entity_handle first = add({0, 0, 12});
  const entity_handle second = add({0, 0, 25});
  const entity_handle third = add({0, 0, 40});
  pi().current_target = 0;
  struct row {
    float attack_timer_b;
    entity_handle lock_before;
    entity_handle lock_after, side_0, side_1;
  };
  const row rows[] = {
      // The lock search runs: the nearest becomes the lock target, the
      // side targets chain on beyond it.
      {0.0f, third, first, second, third},
      {0.002f, third, first, second, third},
      // A running attack keeps the lock it has, searched or not.
      {0.003f, third, third, first, second},
      // Without a lock the search runs all the same.
      {0.1f, 0, first, second, third},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.attack_timer_b);
    pi().attack_timer_b = r.attack_timer_b;
    pi().set_lock_target(r.lock_before);
    pi().side_targets[0] = pi().side_targets[1] = 0xBAD0u;
    pi().choose_side_targets(0.1f);
    EXPECT_EQ(pi().get_lock_target(), r.lock_after);
    EXPECT_EQ(pi().side_targets[0], r.side_0);
    EXPECT_EQ(pi().side_targets[1], r.side_1);
  }
  pi().attack_timer_b = 0.0f;
  EXPECT_TRUE(lock_is_free());
}

// The lock-on search asks the registered entities while it holds the AI
// list's lock; a lookup that throws leaves the lock free.
TEST_F(HeroTargetSearches, ALookupThatThrowsInsideTheSearchLeavesTheLockFree) {
  add({0, 0, 8});
  hero_world_services s = hero_world();
  s.find_best_registered_entity = [](entity_base*, const float*, uint32_t, const vector3d&) -> entity_handle {
    throw std::runtime_error("lookup");
  };
  scoped_install<hero_world_services> throwing(hero_world, s);
  pi().current_target = 0;
  EXPECT_THROW(pi().choose_lock_target(0.1f), std::runtime_error);
  EXPECT_THROW(pi().choose_side_targets(0.1f), std::runtime_error);
  EXPECT_TRUE(lock_is_free());
}

// ---- the air targets ----

TEST_F(HeroTargetSearches, ACarryingHeroGetsNoJumpAssistTarget) {
  add({0, -10, 30});
  auto* carry = static_cast<std_carry_inode*>(hero->inode(ai_inode_carry));
  ASSERT_NE(carry, nullptr);
  std_carry_inode carrier;
  pi().clear_target_slot_3();
  carry->carried_by = &carrier;
  EXPECT_FALSE(pi().find_jump_assist_target());
  EXPECT_FALSE(pi().has_target_slot_3());
  carry->carried_by = nullptr;
}

TEST_F(HeroTargetSearches, TheJumpAssistAimsAtAnActorInsideTheFanBelowTheHeading) {
  place({0, 30, 0});
  // Below and ahead, where the nearest sphere hangs (about 55 along a fan
  // direction leaning 32.5 degrees down).
  const entity_handle below = add({0, 30 - 55 * std::sin(0.5672f) * 0.9f, 55 * std::cos(0.5672f) * 0.9f});
  EXPECT_TRUE(pi().find_jump_assist_target());
  EXPECT_EQ(pi().get_web_target_entity(), below);
  // Three spheres rebuilt, radii 20 |u|; the fourth keeps its value.
  EXPECT_NEAR(pi().anchor_values[0], 21.47f, 0.05f);
  EXPECT_NEAR(pi().anchor_values[1], 15.95f, 0.05f);
  EXPECT_NEAR(pi().anchor_values[2], 10.0f, 0.05f);
  actors.remove_last();
  EXPECT_FALSE(pi().find_jump_assist_target()) << "nobody in the spheres";
  EXPECT_TRUE(lock_is_free());
}

TEST_F(HeroTargetSearches, ASlowHeroKeepsHisLandingTargetAndAFastOneLooksShortOfHisFlight) {
  place({0, 12, 0});
  const vector3d kept{1, 2, 3};
  pi().set_target_slot_2_point(&kept, 1);
  hero->physical->velocity = vector3d{4.9f, 0, 0};
  EXPECT_FALSE(pi().find_landing_target());
  EXPECT_TRUE(pi().has_target_slot_2()) << "left as it was";
  EXPECT_EQ(g_registry.radius, 0.0f) << "no search";

  // Level flight at 10 from 10 above the landing height: t = sqrt(20 / g),
  // and the point is 5 short of the whole flight.
  hero->physical->velocity = vector3d{10, 0, 0};
  EXPECT_FALSE(pi().find_landing_target());
  EXPECT_FALSE(pi().has_target_slot_2()) << "nothing there: cleared";
  const float t = std::sqrt(20.0f / (9.8f * 3.25f));
  EXPECT_NEAR(g_registry.asked.x, 10.0f * t - 5.0f, 1e-3f);
  EXPECT_FLOAT_EQ(g_registry.asked.y, 2.0f);
  EXPECT_FLOAT_EQ(g_registry.radius, 10.0f);

  const entity_handle pad = add({3, 2, 0});
  g_registry.nearest = entity_base_from_handle(pad);
  EXPECT_TRUE(pi().find_landing_target());
  EXPECT_EQ(pi().get_air_target_b(), pad);
}

TEST_F(HeroTargetSearches, AirTargetAIsAnEnemyAboveAndAhead) {
  const entity_handle above = add({0, 8, 8});
  add({0, 0, -8});
  EXPECT_TRUE(pi().find_air_target_a());
  EXPECT_EQ(pi().get_air_target_a(), above);
  actors.clear();
  EXPECT_FALSE(pi().find_air_target_a());
  EXPECT_EQ(pi().get_air_target_a(), 0u);
}

// ---- the targeting step ----

// The step's searches read one copy of the AI list, taken by its first
// searches, and the lock is free while the lock-on asks the HUD's trackers
// between them. What a tracker call does to the actors shows only from the
// next frame: one moved is judged where it stood, one freed is never chosen.
struct gap_world {
  ai_actor_list_test::fake_actor_list* actors = nullptr;
  ai_actor_list_test::fake_actor* moved = nullptr;
  bool done = false;
  bool lock_was_free = false;
};
gap_world g_gap;

TEST_F(HeroTargetSearches, TheTargetingStepSearchesOneCopyOfTheListWithTheLockFreeForTheTrackers) {
  const entity_handle current = add({3, 0, 20});
  auto* moved = actors.add({0, 0, 45});
  add({0, 0, 12});  // the newest: freed by the tracker call
  g_gap = gap_world{&actors, moved};
  hero_hud_services t = hero_hud();
  t.find_tracker = [](entity_handle h) -> entity_tracker* {
    if (!g_gap.done) {
      g_gap.done = true;
      g_gap.lock_was_free = lock_is_free();
      g_gap.moved->set_abs_position({0, 0, 6});
      g_gap.actors->remove_last();
    }
    return reinterpret_cast<entity_tracker*>(static_cast<uintptr_t>(h));
  };
  t.is_valid_tracker_target = [](entity_tracker*) { return true; };
  t.tracker_entity = [](entity_tracker* tr) { return static_cast<entity_handle>(reinterpret_cast<uintptr_t>(tr)); };
  scoped_install<hero_hud_services> trackers(hero_hud, t);
  scoped_install<player_interface_setup_services> setup(player_interface_setup, player_interface_setup_answers());
  pi().set_zlock_control(0);
  pi().current_target = current;
  pi().set_lock_target(0);
  pi().attack_timer_b = 0.0f;

  pi().update_targeting(1.0f / 60.0f);
  EXPECT_TRUE(g_gap.done);
  EXPECT_TRUE(g_gap.lock_was_free);
  EXPECT_EQ(pi().current_target, current);
  EXPECT_EQ(pi().get_lock_target(), current);
  EXPECT_EQ(pi().side_targets[0], moved->handle) << "at 45, where the frame's copy has it";
  EXPECT_EQ(pi().side_targets[1], 0u);

  // The next frame sees it at 6: the nearest for the lock, with the
  // current target beyond it the side target.
  pi().update_targeting(1.0f / 60.0f);
  EXPECT_EQ(pi().get_lock_target(), moved->handle);
  EXPECT_EQ(pi().side_targets[0], current);
  EXPECT_TRUE(lock_is_free());
}

}  // namespace
