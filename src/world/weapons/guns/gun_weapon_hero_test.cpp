// The gun's shots at the hero, who is found through district streaming's
// hook: kept apart from gun_weapon_test.cpp, whose entity test support has
// a region of its own that the streaming header's would clash with.
#include <gtest/gtest.h>

#include <memory>

#include "core/base/service_table.h"
#include "entity/model/services/game_state.h"
#include "interfaces/player/player_interface.h"
#include "world/streaming/district_streaming.h"
#include "world/weapons/guns/gun_weapon_test_support.h"

namespace {

// The hero is the record's while a test runs.
entity*& g_hero = g_game_state.hero;

// The shots' stand-ins, with the hero named by district streaming.
class GunAtHero : public GunShot {
 protected:
  void SetUp() override {
    GunShot::SetUp();
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    with_hero = std::make_unique<scoped_game_state>(no_hero);
  }
  void TearDown() override {
    g_hero = nullptr;
    with_hero.reset();
    GunShot::TearDown();
  }
  std::unique_ptr<scoped_game_state> with_hero;
};

TEST_F(GunAtHero, TheHeroIsShotThroughHisOwnGeometryUpToWhatTheLineChecksMet) {
  // His capsule off for the line checks, as while he swings.
  victim->flags &= ~entity_base::flag_collisions;
  actor* prop = ents->mesh_actor;
  damage_interface* prop_damage = with_damage(prop, 100);
  prop->flags |= blocks_beams;
  struct row {
    const char* name;
    bool is_hero;
    bool prop_in_front;
    int32_t victim_hp;
  };
  for (const row& r : {row{"not the hero", false, false, 500}, row{"the hero", true, false, 495},
                       row{"the hero behind a prop", true, true, 500}}) {
    g_hero = r.is_hero ? victim : nullptr;
    ents->move(prop, r.prop_in_front ? vector3d(at.x - 5, at.y, at.z - 0.5f) : vector3d(at.x, at.y + 50, at.z));
    victim_damage->hit_points.reset(500, 0, 1000);
    prop_damage->hit_points.reset(100, 0, 1000);
    gun->use(shooter);
    EXPECT_EQ(victim_damage->hit_points.current, r.victim_hp) << r.name;
    EXPECT_EQ(prop_damage->hit_points.current, r.prop_in_front ? 95 : 100) << r.name;
  }
  victim->flags |= entity_base::flag_collisions;
}

// A guard's shot at the hero: when its line meets his capsule his damage
// interface takes it, as a hit he counts, with the guard as the attacker and
// the gun as its source; a shot that passes him by takes nothing.
TEST_F(GunAtHero, AShotThatMeetsTheHerosCapsuleHurtsHimWithTheGunAsItsSource) {
  victim->flags2 |= entity_base::flags2_hero;
  g_hero = victim;
  weapon->holder = shooter->handle;
  struct row {
    const char* name;
    float aim_off;  // sideways from him at his distance
    bool hit;
  };
  for (const row& r : {row{"aimed at him", 0.0f, true}, row{"aimed wide of him", 6.0f, false}}) {
    victim_damage->hit_points.reset(500, 0, 1000);
    victim_damage->hit_counter = 0;
    victim_damage->last_damage.source = 0;
    victim_damage->last_damage.attacker = 0;
    gun->aim_point = vector3d(at.x, at.y + 0.5f, at.z + r.aim_off);
    gun->use(shooter);
    if (r.hit) {
      EXPECT_LT(victim_damage->hit_points.current, 500) << r.name;
      EXPECT_EQ(victim_damage->hit_counter, 1) << r.name;
      EXPECT_EQ(victim_damage->last_damage.source, body->handle) << r.name;
      EXPECT_EQ(victim_damage->last_damage.attacker, shooter->handle) << r.name;
    } else {
      EXPECT_EQ(victim_damage->hit_points.current, 500) << r.name;
      EXPECT_EQ(victim_damage->hit_counter, 0) << r.name;
    }
  }
  weapon->holder = 0;
  victim->flags2 &= ~entity_base::flags2_hero;
}

// A hero who cannot be hurt by gunfire at the moment.
class immune_player : public player_interface {
 public:
  bool is_immune_to_gunfire() const override { return true; }
};

TEST_F(GunAtHero, ABoltsSweepFindsTheHeroWithHisCapsuleOffAndPassesHimWhenImmune) {
  victim->flags &= ~entity_base::flag_collisions;
  victim->flags2 |= entity_base::flags2_hero;
  g_hero = victim;
  // A wall behind him.
  actor* wall = ents->mesh_actor;
  ents->move(wall, vector3d(at.x + 5, at.y, at.z - 0.5f));
  wall->flags |= blocks_beams;
  const vector3d from(at.x - 3, at.y + 0.75f, at.z);
  const vector3d to(at.x + 8, at.y + 0.75f, at.z);
  {
    blaster_beam bolt;
    entity_base* hit = nullptr;
    vector3d point(0, 0, 0);
    EXPECT_TRUE(gun->trace_bolt(&bolt, from, to, &point, nullptr, &hit, nullptr));
    EXPECT_EQ(hit, victim) << "his own geometry, though the line check cannot see him";
    EXPECT_LT(point.x, at.x);
    EXPECT_TRUE(bolt.hit_list.empty());
  }
  auto* immune = new immune_player();
  immune->set_owner(victim);
  interface_table_insert(victim->interfaces, immune);
  blaster_beam bolt;
  entity_base* hit = nullptr;
  EXPECT_TRUE(gun->trace_bolt(&bolt, from, to, nullptr, nullptr, &hit, nullptr));
  EXPECT_EQ(hit, wall) << "passed through the immune hero";
  ASSERT_EQ(bolt.hit_list.size(), 1u);
  EXPECT_EQ(bolt.hit_list[0].victim, victim->handle);
  victim->flags |= entity_base::flag_collisions;
  victim->flags2 &= ~entity_base::flags2_hero;
}

}  // namespace
