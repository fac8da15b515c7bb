// The hero's reward for a kill reaching his rpg interface through the tables
// the game installs: every library registered as the app starts, then a
// blow of the hero's through the victim's damage interface.

#include <gtest/gtest.h>

#include <memory>

#include "ai/data/state_graph.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/state_machine.h"
#include "ai/states/reactions/death_state.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "app/register_app.h"
#include "core/base/service_table_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/rpg_interface.h"
#include "resources/handlers/resource_handler.h"
#include "app/start_list.h"
#include "core/base/start_steps.h"

namespace {

constexpr int32_t ground_kind = 6;  // a ground blow's experience kind

class HeroKillReward : public ::testing::Test {
 protected:
  void SetUp() override {
    service_tables_reset_all();
    resource_handler_table_reset();
    libraries_.start(library_start_lists, library_start_list_count);
    entity_test::world_start();
    hero = std::make_unique<ai_test::ai_actor>("hero", 1);
    hero->flags |= entity_base::flag_visible;
    hero->flags2 |= entity_base::flags2_hero;
    rpg = static_cast<rpg_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); }));
    for (int i = 0; i < 6; ++i) {
      auto* s = new rpg_stat();
      s->maximum = 100.0f;
      s->level = 1;
      s->maximum_level = 10;
      s->base = 50.0f;
      s->exponent = 0.0f;
      rpg->stats.push_back(s);
    }
  }
  void TearDown() override {
    victims.clear();
    hero.reset();
    entity_test::world_stop();
    libraries_.stop();
  }

  ai_test::ai_actor* victim(uint32_t team, int32_t hit_points) {
    victims.push_back(std::make_unique<ai_test::ai_actor>("victim", team));
    ai_test::ai_actor* v = victims.back().get();
    v->flags |= entity_base::flag_visible;
    create_damage_interface_on_demand(v)->hit_points.reset(hit_points, 0, 1000);
    return v;
  }
  int32_t blow(entity_base* v, int32_t damage) {
    const vector3d at(0, 0, 0), dir(0, 0, 1);
    return damage_interface_of(v)->receive_damage(hero.get(), nullptr, damage, 0.0f, ground_kind, 2, nullptr, nullptr,
                                                  at, dir, 0, string_hash(), at, damage_zone_none, 0, nullptr, 0);
  }

  start_runner libraries_;
  std::unique_ptr<ai_test::ai_actor> hero;
  std::vector<std::unique_ptr<ai_test::ai_actor>> victims;
  rpg_interface* rpg = nullptr;
};

// A wounding blow credits nothing; the killing blow credits one point of
// ground experience to the pool and to the stat the ground kind feeds.
TEST_F(HeroKillReward, TheKillingBlowCreditsTheHerosExperience) {
  ASSERT_NE(rpg_interface_of(hero.get()), nullptr);
  ai_test::ai_actor* thug = victim(5, 100);
  blow(thug, 30);
  ASSERT_GT(damage_interface_of(thug)->hit_points.current, 0);
  EXPECT_EQ(rpg->experience_pool, 0.0f) << "a wound is no reward";

  blow(thug, 1000);
  ASSERT_LE(damage_interface_of(thug)->hit_points.current, 0);
  EXPECT_FLOAT_EQ(rpg->experience_pool, 1.0f);
  EXPECT_FLOAT_EQ(rpg->stat(3)->value, 1.0f) << "the ground kind's stat";
}

// Civilians are no fair game: killing one earns nothing.
TEST_F(HeroKillReward, ACiviliansDeathEarnsNothing) {
  ai_test::ai_actor* passer_by = victim(3, 50);
  blow(passer_by, 1000);
  ASSERT_LE(damage_interface_of(passer_by)->hit_points.current, 0);
  EXPECT_EQ(rpg->experience_pool, 0.0f);
}

// The whole reward of a kill in the running game: the killing blow's point,
// then, as the body starts to fade, the death state pays the victim's
// tallies of the hero's blows out of the victim's experience pools (the
// quest list gives this thug none, so 23 for the damage and 17 for the
// overkill).
class HeroKillExperience : public game_test::app_environment_fixture {
 protected:
  void SetUp() override {
    app_environment_fixture::SetUp();
    make_app();
    ASSERT_NE(g_world, nullptr);
    hero = std::make_unique<ai_test::ai_actor>("hero", 1);
    hero->flags |= entity_base::flag_visible;
    hero->flags2 |= entity_base::flags2_hero;
    rpg = static_cast<rpg_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); }));
    for (int i = 0; i < 6; ++i) {
      auto* s = new rpg_stat();
      s->maximum = 1000.0f;
      s->level = 1;
      s->maximum_level = 10;
      s->base = 500.0f;
      s->exponent = 0.0f;
      rpg->stats.push_back(s);
    }
    g_world->hero = hero.get();
  }
  void TearDown() override {
    g_world->hero = nullptr;
    thug.reset();
    hero.reset();
    app_environment_fixture::TearDown();
  }
  // A thug of the given hit points and overkill points whose ragdoll has
  // come to rest, so his dying ends on the first frame.
  damage_interface* make_thug(int32_t hit_points, int32_t overkill) {
    thug = std::make_unique<ai_test::ai_actor>("thug", 5);
    thug->flags |= entity_base::flag_visible;
    thug->core->owner = thug.get();
    damage_interface* d = create_damage_interface_on_demand(thug.get());
    d->hit_points.reset(hit_points, 0, hit_points);
    d->overkill.reset(overkill, 0, overkill);
    auto* body = new physical_interface();
    interface_table_insert(thug->interfaces, body);
    body->flags |= physical_interface::flag_biped_running;
    body->rest_timer = 2.0f;
    return d;
  }
  int32_t blow(int32_t damage) {
    const vector3d at(0, 0, 0), dir(0, 0, 1);
    return damage_interface_of(thug.get())
        ->receive_damage(hero.get(), nullptr, damage, 0.0f, ground_kind, 2, nullptr, nullptr, at, dir, 0,
                         string_hash(), at, damage_zone_none, 0, nullptr, 0);
  }
  // The thug's death state, run until the fade begins.
  void die() {
    state_machine machine(thug->core, nullptr, resource_key());
    state_graph_node node;
    death_state death;
    death.activate(&machine, &node, nullptr, 0);
    for (int frame = 0; frame < 10 && death.phase < death_phase::fading; ++frame) death.frame_advance(1.0f / 30.0f);
    EXPECT_EQ(death.phase, death_phase::fading);
    // Later frames of the death pay nothing more.
    for (int frame = 0; frame < 5; ++frame) death.frame_advance(1.0f / 30.0f);
    death.deactivate(nullptr);
  }

  std::unique_ptr<ai_test::ai_actor> hero;
  std::unique_ptr<ai_test::ai_actor> thug;
  rpg_interface* rpg = nullptr;
};

TEST_F(HeroKillExperience, TheDeathPaysTheVictimsPoolsByTheHerosShareOfTheDamage) {
  damage_interface* d = make_thug(100, 0);
  blow(40);
  blow(1000);
  ASSERT_LE(d->hit_points.current, 0);
  EXPECT_FLOAT_EQ(rpg->experience_pool, 1.0f) << "the killing blow's point";
  die();
  EXPECT_FLOAT_EQ(rpg->experience_pool, 1.0f + 23.0f) << "all the damage was the hero's ground blows";
  EXPECT_FLOAT_EQ(rpg->stat(3)->value, 24.0f) << "the ground kind's stat";
  for (int k = 0; k < 16; ++k) EXPECT_EQ(d->tallies[k], 0.0f) << "tally " << k << " paid out";
}

TEST_F(HeroKillExperience, OverkillPaysTheSecondPoolAndAnUntouchedBodyNothing) {
  damage_interface* d = make_thug(50, 50);
  blow(1000);
  ASSERT_LE(d->hit_points.current, 0);
  const float dealt = d->tallies[ground_kind];
  const float overkill = d->tallies[8 + ground_kind];
  ASSERT_GT(dealt, 0.0f);
  ASSERT_GT(overkill, 0.0f);
  die();
  EXPECT_FLOAT_EQ(rpg->experience_pool, 1.0f + 23.0f + 17.0f * overkill / (dealt + overkill));

  // A thug who dies of something else owes the hero nothing.
  const float before = rpg->experience_pool;
  d = make_thug(50, 0);
  d->hit_points.current = 0;
  die();
  EXPECT_EQ(rpg->experience_pool, before);
}

}  // namespace
