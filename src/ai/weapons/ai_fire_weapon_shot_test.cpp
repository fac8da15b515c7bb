// The shot ray on the test city's stand-ins: the shooter is left out of its
// own ray by the filter, and so stays in every other thread's checks while
// shots are cast.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ai/weapons/ai_fire_weapon.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

constexpr uint32_t blocks_beams = 0x80000;

class ShotRay : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    shooter = ents->capsule_actor;
    shooter->get_abs_position(at);
    target = ents->hull_actor;
    ents->move(target, vector3d(at.x + 10, at.y + 1, at.z));
    target->flags |= blocks_beams;
  }
  bool shoot(uint32_t* hit) {
    vector3d p, n;
    // Aimed at the hull's middle from the shooter's feet, inside its capsule.
    return compute_shot(shooter, vector3d(at.x + 10, at.y + 1, at.z), hit, &p, &n, nullptr, 1.0f, 0.0f, 30.0f);
  }
  // Across the shooter's capsule, from outside it, with a filter that asks
  // for the entity's collisions to be on (they would not be while a shot
  // switched them off).
  bool check_across(uint32_t* hit) {
    line_info line(vector3d(at.x, at.y + 1, at.z - 5), vector3d(at.x, at.y + 1, at.z + 5));
    const bool h = line.check_collision(
        local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    *hit = line.hit_entity;
    return h;
  }
  actor* shooter = nullptr;
  actor* target = nullptr;
  vector3d at{0, 0, 0};
};

TEST_F(ShotRay, AMissAims1000UnitsOutAndAHitNamesTheTarget) {
  uint32_t hit = 0;
  ASSERT_TRUE(shoot(&hit));
  EXPECT_EQ(hit, target->handle) << "not the shooter, whose capsule the ray starts in";
  vector3d p, n;
  EXPECT_FALSE(compute_shot(shooter, vector3d(at.x, at.y + 1, at.z - 10), &hit, &p, &n, nullptr, 1.0f, 0.0f, 30.0f));
  EXPECT_EQ(hit, 0u);
  EXPECT_NEAR(vector3d_distance(p, at), missed_shot_distance, 0.01f);
  const vector3d back = vector3d_unit(vector3d(0, -1, 10));
  EXPECT_NEAR(n.y, back.y, 1e-5f) << "the normal faces back along the ray";
  EXPECT_NEAR(n.z, back.z, 1e-5f) << "the normal faces back along the ray";
}

TEST_F(ShotRay, AnotherThreadsChecksSeeTheShooterWhileItShoots) {
  uint32_t hit = 0;
  ASSERT_TRUE(check_across(&hit));
  ASSERT_EQ(hit, shooter->handle);
  std::atomic<bool> done{false};
  std::atomic<int> wrong_shots{0};
  std::thread shots([&] {
    for (int i = 0; i < 3000; ++i) {
      uint32_t h = 0;
      if (!shoot(&h) || h != target->handle) ++wrong_shots;
    }
    done = true;
  });
  int checks = 0;
  int misses = 0;
  while (!done.load() || checks < 100) {
    uint32_t h = 0;
    if (!check_across(&h) || h != shooter->handle) ++misses;
    ++checks;
  }
  shots.join();
  EXPECT_EQ(wrong_shots.load(), 0);
  EXPECT_EQ(misses, 0) << "of " << checks << " checks";
  EXPECT_NE(shooter->flags & entity_base::flag_collisions, 0u) << "its collisions were never switched";
}

}  // namespace
