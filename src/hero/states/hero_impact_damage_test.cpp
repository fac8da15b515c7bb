// The impact damage of the jump's wall splat and the swing's wall hits: the
// hero's own wall damage, through his damage interface.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/damage/damage_interface.h"

namespace {

using hero_ground_test::ground_rig;

class HeroImpactDamage : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
};

TEST_F(HeroImpactDamage, AWallHitAboveTheThresholdWithinTheAngleLimitHurtsTheHero) {
  struct row {
    const char* what;
    float speed, angle;
    bool hurt;
    int32_t hit_points_after;
  };
  // The kit's hero: 1000 hit points; the wall threshold 10 m/s with 1 % of
  // the maximum for each m/s above it, the angle limit 45 degrees.
  const row rows[] = {
      {"12 m/s head on", 12.0f, 0.0f, true, 980},
      {"35 m/s from the left", 35.0f, -30.0f, true, 750},
      {"at the threshold", 10.0f, 0.0f, false, 1000},
      {"a glancing blow", 20.0f, 50.0f, false, 1000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ground_rig rig({"standing"});
    ASSERT_TRUE(rig.ok());
    damage_interface* d = damage_interface_of(rig.hero->entity);
    ASSERT_NE(d, nullptr);
    // The kit's image leaves the wall settings off; these are the damage
    // interface's own defaults.
    d->wall_speed_threshold = 10.0f;
    d->wall_speed_range = 1.0f;
    d->wall_angle_threshold = 45.0f;
    EXPECT_EQ(hero_state::apply_impact_damage(rig.hero->entity, r.speed, r.angle), r.hurt);
    EXPECT_EQ(d->hit_points.current, r.hit_points_after);
  }
  test_hero_options no_damage;
  no_damage.omit_interfaces = {0};
  ground_rig rig({"standing"}, no_damage);
  ASSERT_NE(rig.hero->entity, nullptr);
  ASSERT_EQ(damage_interface_of(rig.hero->entity), nullptr);
  EXPECT_FALSE(hero_state::apply_impact_damage(rig.hero->entity, 30.0f, 0.0f)) << "no damage interface";
  EXPECT_FALSE(hero_state::apply_impact_damage(nullptr, 30.0f, 0.0f));
}

}  // namespace
