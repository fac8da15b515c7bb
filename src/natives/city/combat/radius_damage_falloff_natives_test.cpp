#include "natives/city/combat/radius_damage_falloff_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_test_support.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

uint32_t w(float v) { return float_word(v); }

// Actors with damage interfaces in the entity grid, in a row along +x from
// the centre (the visual sphere of a plain actor is its position).
class AdvancedRadiusDamage : public entity_test::world_fixture {
 protected:
  class victim : public actor {
   public:
    explicit victim(const vector3d& at) : actor(string_hash("victim"), 0) {
      set_abs_position(at);
      flags |= flag_visible;
    }
  };
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    damage_interface_services_install();
    damage_test::heard_hits().clear();
  }
  void TearDown() override {
    damage_interface_services_remove();
    the_entity_grid().clear();
    victims.clear();
    damage_victim_list_free();
    world_fixture::TearDown();
  }
  victim* add(float x, int32_t hit_points = 1000) {
    victims.push_back(std::make_unique<victim>(vector3d(x, 0, 0)));
    victim* v = victims.back().get();
    damage_interface* d = create_damage_interface_on_demand(v);
    d->set_owner(v);
    d->hit_points.reset(hit_points, 0, hit_points);
    the_entity_grid().place(v, vector3d(x - 0.5f, -0.5f, -0.5f), vector3d(x + 0.5f, 0.5f, 0.5f));
    damage_test::listen_for_hits(v);
    return v;
  }
  // (centre (0, 0, 0), radius, damage, optional numbers...) with the count.
  void hurt(float radius, float damage, std::initializer_list<float> optional = {}) {
    std::vector<uint32_t> args{0, 0, 0, w(radius), w(damage)};
    for (float f : optional) args.push_back(w(f));
    args.push_back(w(static_cast<float>(3 + optional.size())));
    EXPECT_TRUE(call_listed_native(radius_damage_falloff_natives(), "slf__apply_radius_damage_adv__vector3d__num__num__t",
                                   std::span<const uint32_t>(args))
                    .empty());
  }
  int32_t dealt_to(const victim* v) {
    int32_t total = 0;
    for (const damage_test::heard_hit& h : damage_test::heard_hits())
      if (h.victim == v->handle) total += h.damage;
    return total;
  }
  std::vector<std::unique_ptr<victim>> victims;
};

// The full damage at the centre, the minimum plus the fall-off's share
// rounded half up between, nothing at the radius and beyond.
TEST_F(AdvancedRadiusDamage, TheDamageFallsOffWithTheGap) {
  victim* at_centre = add(0.0f);
  victim* half_way = add(5.0f);
  victim* three_quarters = add(7.5f);
  victim* at_radius = add(10.0f);
  victim* beyond = add(12.0f);
  hurt(10.0f, 21.0f);
  EXPECT_EQ(dealt_to(at_centre), 21);
  EXPECT_EQ(dealt_to(half_way), 11);        // (21 - 1) / 2 + 1
  EXPECT_EQ(dealt_to(three_quarters), 6);   // 0.25 x 20 + 1 + 0.5 = 6.5
  EXPECT_EQ(dealt_to(at_radius), 0);
  EXPECT_EQ(dealt_to(beyond), 0);
}

// The fall-off runs from the damage at the centre to the minimum at the
// edge, rounded half up, also when the damage is below the minimum: with
// no damage and the minimum 1 only the outer half of the sphere reaches
// 1. The hero is spared only when asked.
TEST_F(AdvancedRadiusDamage, TheMinimumAndTheHero) {
  victim* near = add(1.0f);
  victim* far = add(9.0f);
  victim* hero = add(2.0f);
  hero->flags2 |= entity_base::flags2_hero;
  hurt(10.0f, 0.0f);
  EXPECT_EQ(dealt_to(near), 0);  // 0.9 x -1 + 1 + 0.5 = 0.6
  EXPECT_EQ(dealt_to(far), 1);   // 0.1 x -1 + 1 + 0.5 = 1.4
  EXPECT_EQ(dealt_to(hero), 0);
  damage_test::heard_hits().clear();
  // Hero spared (0 is not above 0.0001), minimum 5.
  hurt(10.0f, 5.0f, {0.0f, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 5.0f});
  EXPECT_EQ(dealt_to(near), 5);
  EXPECT_EQ(dealt_to(hero), 0);
  damage_test::heard_hits().clear();
  hurt(10.0f, 5.0f, {0.0001f});
  EXPECT_EQ(dealt_to(hero), 0) << "0.0001 itself does not include the hero";
  hurt(10.0f, 5.0f, {0.0002f});
  EXPECT_GT(dealt_to(hero), 0);
}

// A sphere of no radius (or a negative or unknown one) hurts nothing.
TEST_F(AdvancedRadiusDamage, NoRadiusNoDamage) {
  victim* at_centre = add(0.0f);
  for (float radius : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) hurt(radius, 50.0f);
  EXPECT_EQ(dealt_to(at_centre), 0);
  EXPECT_EQ(at_centre->handle != 0, true);
}

// A maximum below the minimum swaps them; the current value is clamped.
TEST_F(AdvancedRadiusDamage, MaximumHitPointsAndArmour) {
  victim* v = add(0.0f, 100);
  damage_interface* d = static_cast<damage_interface*>(entity_get_interface(v, interface_type_damage));
  d->hit_points.reset(80, 0, 100);
  call_listed_native(radius_damage_falloff_natives(), "slf__entity__set_max_hit_points__num__t", {v->handle, w(50.9f)});
  EXPECT_EQ(d->hit_points.current, 50);
  EXPECT_EQ(d->hit_points.maximum, 50);
  call_listed_native(radius_damage_falloff_natives(), "slf__entity__set_max_hit_points__num__t", {v->handle, w(-10.0f)});
  EXPECT_EQ(d->hit_points.minimum, -10);
  EXPECT_EQ(d->hit_points.maximum, 0);
  EXPECT_EQ(d->hit_points.current, 0);
  d->armour.reset(30, 0, 40);
  call_listed_native(radius_damage_falloff_natives(), "slf__entity__set_max_armor_points__num__t", {v->handle, w(20.0f)});
  EXPECT_EQ(d->armour.maximum, 20);
  EXPECT_EQ(d->armour.current, 20);
}

constexpr const char* limit_rows = R"(
entity__set_max_hit_points__num | dead num 5 | empty | none | - | 1
entity__set_max_armor_points__num | actor0 num 5 | one_actor | none | - | 1
apply_radius_damage_adv__vector3d__num__num | vec 0 0 0 num 0 num 10 count 3 | empty | none | - | 1
apply_radius_damage_adv__vector3d__num__num | vec 0 0 0 num 5 num 10 num 1 num 2 count 5 | empty | none | - | 1
apply_radius_damage_adv__vector3d__num__num | vec 0 0 0 num 5 num 10 rawcount 16 | empty | fault | - | 1
)";

TEST(RadiusDamageNativeRows, TheLimitsAndTheAdvancedFormTakeTheirArguments) {
  native_case_run_table(limit_rows, radius_damage_falloff_natives());
}

}  // namespace
