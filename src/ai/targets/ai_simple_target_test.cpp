#include "ai/targets/ai_simple_target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "entity/model/entity_test_support.h"

namespace {

class SimpleTargets : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    destroy_hero_target();
    ai_set_hero_handle_source(nullptr);
    entity_test::world_fixture::TearDown();
  }
};

void fill(ai_simple_target_patrol& p, uint32_t members) {
  for (uint32_t i = 0; i < members; ++i) p.add_location(vector3d{static_cast<float>(i), 0, 0});
}

TEST_F(SimpleTargets, PatrolModesStepAsTheirRulesSay) {
  struct step_case {
    const char* what;
    uint32_t mode;
    uint32_t members;
    std::vector<int32_t> expect;
  };
  const step_case cases[] = {
      {"loop wraps to 0", ai_patrol_loop, 3, {1, 2, 0, 1}},
      {"once ends at -1 and starts again", ai_patrol_once, 3, {1, 2, -1, 0}},
      {"ping-pong turns at both ends", ai_patrol_ping_pong, 3, {1, 2, 1, 0, 1, 2}},
      {"ping-pong over one member leaves the list", ai_patrol_ping_pong, 1, {-1, 0, -1}},
      {"an unknown mode keeps the index", 7, 3, {0, 0}},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.what);
    ai_simple_target_patrol p;
    fill(p, c.members);
    ASSERT_EQ(p.current, 0);
    std::vector<int32_t> got;
    for (size_t i = 0; i < c.expect.size(); ++i) got.push_back(p.advance(c.mode));
    EXPECT_EQ(got, c.expect);
  }
}

TEST_F(SimpleTargets, RandomStepsAlwaysMoveAndEndWithoutAnotherIndex) {
  for (uint32_t seed : {0xC2322B52u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    ai_simple_target_patrol p;
    fill(p, 4);
    p.seed = seed;
    int32_t last = p.current;
    for (int i = 0; i < 50; ++i) {
      const int32_t now = p.advance(ai_patrol_random);
      EXPECT_NE(now, last);
      EXPECT_GE(now, 0);
      EXPECT_LT(now, 4);
      last = now;
    }
  }
  // One member at index 0, or none: no other index can come, and the step ends.
  ai_simple_target_patrol one;
    fill(one, 1);
  EXPECT_EQ(one.advance(ai_patrol_random), 0);
  one.current = -1;
  EXPECT_EQ(one.advance(ai_patrol_random), -1);
  ai_simple_target_patrol none;
    fill(none, 0);
  none.current = 0;
  EXPECT_EQ(none.advance(ai_patrol_random), 0);
  // The generator is the engine's LCG from the fixed seed: its first draw
  // over four members from index 0 is 1274781219 / 2^32 * 4 = 1.19.
  ai_simple_target_patrol p;
  fill(p, 4);
  EXPECT_EQ(p.advance(ai_patrol_random), 1);
  EXPECT_EQ(p.seed, 1274781219u);
}

TEST_F(SimpleTargets, ARandomStepThatRoundsToTheEndTakesTheLastMember) {
  // A seed whose successor lies within 128 of 2^32 rounds to r = 1.0, which
  // would name one past the last member.
  uint32_t inverse = 1103515245u;  // Newton's iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  const uint32_t rounds_up = (0xFFFFFFF0u - 12345u) * inverse;
  ai_simple_target_patrol p;
  fill(p, 3);
  p.seed = rounds_up;
  EXPECT_EQ(p.advance(ai_patrol_random), 2);
  ASSERT_NE(p.get_current(), nullptr);
  // From the last member that draw names the current index: it is drawn
  // again, and the next draw names another member.
  p.seed = rounds_up;
  const int32_t again = p.advance(ai_patrol_random);
  EXPECT_NE(again, 2);
  EXPECT_GE(again, 0);
  EXPECT_NE(p.seed, rounds_up * 1103515245u + 12345u);
}

TEST_F(SimpleTargets, CollectionsAverageAndPruneInOrder) {
  ai_simple_target_collection empty;
  vector3d v{9, 9, 9};
  empty.get_position(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);

  auto* gone = new entity_base();
  entity_base stays;
  stays.set_abs_position(vector3d{4, 0, 0});
  ai_simple_target_patrol p;
  p.add_location(vector3d{2, 0, 0});
  p.add_entity(gone);
  p.add_waypoint_entity(gone, 1.5f, 2);
  p.add_entity(&stays);
  p.advance(ai_patrol_loop);
  p.advance(ai_patrol_loop);  // index 2: the waypoint
  delete gone;
  EXPECT_EQ(p.remove_invalid(), 3u);
  // The index stays, so the member after the removed one is current now.
  EXPECT_EQ(p.current, 2);
  ASSERT_NE(p.get_current(), nullptr);
  EXPECT_EQ(p.get_current()->get_kind(), static_cast<uint32_t>(ai_target_entity));
  p.get_previous_position(v);
  EXPECT_EQ(v.x, 0.0f);  // the waypoint whose entity is gone: the zero vector
  EXPECT_EQ(p.members[1]->get_kind(), static_cast<uint32_t>(ai_target_waypoint_entity));
  p.clear();
  EXPECT_EQ(p.current, -1);
  p.add_waypoint_location(vector3d{1, 1, 1}, 3.0f, 0);
  EXPECT_EQ(p.current, 0);
}

TEST_F(SimpleTargets, SlotsOfTheBasicModule) {
  ai_test::ai_actor a("cop");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  // Without a hero the hero slot names nothing.
  EXPECT_EQ(basic->get_target_type(-1), static_cast<uint32_t>(ai_target_invalid));
  EXPECT_EQ(basic->get_target_entity(-1), nullptr);
  // The own slot names the actor.
  EXPECT_EQ(basic->get_target_entity(-2), &a);
  EXPECT_EQ(basic->get_target_type(24), static_cast<uint32_t>(ai_target_invalid));

  basic->set_target_location(3, vector3d{1, 2, 3});
  ai_simple_target* first = basic->target_slots[3];
  basic->set_target_location(3, vector3d{4, 5, 6});
  EXPECT_EQ(basic->target_slots[3], first);
  entity_base crate;
  basic->set_target_entity(3, &crate);
  EXPECT_NE(basic->target_slots[3], first);
  EXPECT_EQ(basic->get_target_entity(3), &crate);
  basic->set_target_entity(-1, &crate);
  basic->set_target_entity(-2, &crate);
  basic->set_target_location(24, vector3d{0, 0, 0});
  EXPECT_EQ(basic->get_target_type(24), static_cast<uint32_t>(ai_target_invalid));

  // Copying a patrol copies its current member, never the patrol.
  basic->get_patrol()->add_location(vector3d{7, 0, 0});
  basic->get_patrol()->add_entity(&crate);
  basic->get_patrol()->advance(ai_patrol_loop);
  basic->copy_target(5, basic->get_target(24));
  EXPECT_EQ(basic->get_target_type(5), static_cast<uint32_t>(ai_target_entity));
  EXPECT_EQ(basic->get_target_entity(5), &crate);
  EXPECT_EQ(basic->get_target_entity(24), &crate);
  basic->get_patrol()->advance(ai_patrol_loop);
  basic->copy_target(6, basic->get_target(24));
  EXPECT_EQ(basic->get_target_type(6), static_cast<uint32_t>(ai_target_location));
  vector3d p;
  EXPECT_EQ(basic->get_target_position(p, 6).x, 7.0f);
  basic->clear_target(24);
  EXPECT_EQ(basic->get_patrol()->size(), 0u);
  EXPECT_EQ(basic->get_target(6)->get_kind(), static_cast<uint32_t>(ai_target_location));
}

uint32_t g_hero_handle = 0;

TEST_F(SimpleTargets, TheHeroTargetFollowsTheGamesHeroOnEachUse) {
  ai_test::ai_actor a("cop");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  entity_base hero, later;
  g_hero_handle = hero.handle;
  ai_set_hero_handle_source([] { return g_hero_handle; });
  ai_simple_target_entity* kept = get_hero_target();
  EXPECT_EQ(kept->get_entity(), &hero);
  g_hero_handle = later.handle;
  EXPECT_EQ(get_hero_target(), kept) << "one target shared by all owners";
  EXPECT_EQ(basic->get_target_entity(-1), &later);
  g_hero_handle = 0;
  EXPECT_EQ(basic->get_target_type(-1), static_cast<uint32_t>(ai_target_invalid));
  EXPECT_EQ(basic->get_target_entity(-1), nullptr);
  ai_set_hero_handle_source(nullptr);
  EXPECT_EQ(basic->get_target_type(-1), static_cast<uint32_t>(ai_target_invalid));
}

// The AI jobs of many actors ask for the hero's target in the same frame:
// the first use from several threads at once makes one target (the sanitizer
// build's leak check sees any second one).
TEST_F(SimpleTargets, TheFirstUsesFromSeveralThreadsShareOneHeroTarget) {
  for (int round = 0; round < 20; ++round) {
    destroy_hero_target();
    std::atomic<int> ready{0};
    std::vector<ai_simple_target_entity*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < static_cast<int>(seen.size())) {
        }
        seen[i] = get_hero_target();
      });
    for (std::thread& t : threads) t.join();
    for (ai_simple_target_entity* t : seen) EXPECT_EQ(t, seen[0]);
  }
}

TEST_F(SimpleTargets, ReadingAGoneTargetLeavesItInItsSlot) {
  ai_test::ai_actor a("cop");
  a.core->owner = &a;
  auto* basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
  auto* gone = new entity_base();
  basic->set_target_entity(3, gone);
  ai_simple_target* kept = basic->target_slots[3];
  delete gone;
  EXPECT_EQ(basic->get_target_type(3), static_cast<uint32_t>(ai_target_invalid));
  EXPECT_EQ(basic->get_target(3), nullptr);
  EXPECT_EQ(basic->get_target_entity(3), nullptr);
  EXPECT_FALSE(basic->target_is_actor(3));
  // A reader held no pointer it could lose: the object is still there.
  EXPECT_EQ(basic->target_slots[3], kept);
  // The next write replaces it.
  basic->set_target_location(3, vector3d{1, 0, 0});
  EXPECT_EQ(basic->get_target_type(3), static_cast<uint32_t>(ai_target_location));
}

}  // namespace
