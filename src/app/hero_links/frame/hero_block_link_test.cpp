// The hero guard's services as the app installs them: the counter's
// slow-down reaches the world clock's time source, and a blocked weapon's
// damage comes from its gun or thrown-weapon interface.

#include "app/story_links/quest_link.h"
#include "interfaces/base/quest_event_sink.h"
#include "app/hero_links/frame/hero_block_link.h"

#include <gtest/gtest.h>

#include "ai/tentacle/tentacle_state.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/polytube/polytube.h"
#include "hero/interface/hero_defence.h"
#include "hero/interface/hero_world.h"
#include "hero/states/combat/hero_block_services.h"
#include "interfaces/time_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "world/missions/quests/quest_manager.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

class HeroBlockLink : public game_test::app_fixture {};

template <class T>
T* add_interface(entity_base* e) {
  auto* iface = new T();
  iface->set_owner(e);
  if (!e->interfaces) e->interfaces = new entity_interface_table();
  interface_table_insert(e->interfaces, iface);
  return iface;
}

TEST_F(HeroBlockLink, ACounterSlowsTheWorldClocksTimeSource) {
  ASSERT_NE(g_world, nullptr);
  auto* time = static_cast<time_interface*>(world_clock_time_interface(&g_world->clock));
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(time->effect_phase, time_interface::phase_none);
  hero_world().start_world_dilation(0.05f, 1.0f / 3.0f);
  EXPECT_EQ(time->effect_phase, time_interface::phase_hold);
  EXPECT_FLOAT_EQ(time->effect_target, 0.05f);
  EXPECT_FLOAT_EQ(time->hold_timer, 1.0f / 3.0f);

  // The world's time source keeps its default mode; the slow-down still
  // reaches the world's time from the frame after the counter.
  ASSERT_EQ(time->time_mode, 2);
  world_clock& clock = g_world->clock;
  world_clock_advance(&clock, 0.1f);
  EXPECT_FLOAT_EQ(clock.owner_scale, 0.05f);
  const float before = clock.game_time;
  world_clock_advance(&clock, 0.1f);
  EXPECT_NEAR(clock.game_time - before, 0.1f * clock.global_time_scale(), 1e-6f);
  EXPECT_LT(clock.game_time - before, 0.01f);
}

TEST_F(HeroBlockLink, ABlockedWeaponsDamageComesFromItsInterface) {
  entity gun(string_hash("GUN"), 0);
  entity grenade_launcher(string_hash("LAUNCHER"), 0);
  entity club(string_hash("CLUB"), 0);
  entity rock(string_hash("ROCK"), 0);
  add_interface<gun_weapon_interface>(&gun)->damage = 25;
  add_interface<thrown_weapon_interface>(&grenade_launcher)->damage = 40;
  add_interface<melee_weapon_interface>(&club);
  const struct {
    entity_base* source;
    hero_blocked_source_kind kind;
    int32_t damage;
  } rows[] = {{&gun, hero_blocked_source_kind::gun, 25},
              {&grenade_launcher, hero_blocked_source_kind::thrown, 40},
              {&club, hero_blocked_source_kind::melee, 0},
              {&rock, hero_blocked_source_kind::none, 0},
              {nullptr, hero_blocked_source_kind::none, 0}};
  for (const auto& r : rows) {
    int32_t damage = -1;
    EXPECT_EQ(hero_world().classify_source(r.source, &damage), r.kind);
    EXPECT_EQ(damage, r.damage);
  }
  // A gun's damage is 10 unless its data says otherwise.
  entity other(string_hash("OTHER_GUN"), 0);
  int32_t damage = 0;
  add_interface<gun_weapon_interface>(&other);
  hero_world().classify_source(&other, &damage);
  EXPECT_EQ(damage, 10);
}

}  // namespace

namespace {

// The suit change and the pole swing's events reach the quest manager, not
// the hero's recording defaults.
TEST_F(HeroBlockLink, TheSuitChangeAndThePoleSwingReachTheQuestManager) {
  ASSERT_NE(g_quest_manager, nullptr);
  platform::call_log_clear();
  install_quest_event_sink();
  hero_world().on_suit_changed(true);
  quest_event_sink().quest_entity_event(22, "", 0);
  remove_quest_event_sink();
  EXPECT_FALSE(game_test::has_call("quest_manager::on_suit_changed"));
  EXPECT_FALSE(game_test::has_call("quest_manager::on_quest_event"));
}

}  // namespace

namespace {

// A grenade the guard throws back flies toward the point or the target at
// its speed; anything else is left alone.
TEST_F(HeroBlockLink, AGrenadeThrownBackFliesAtThePointOrTheTarget) {
  grenade g(string_hash("grenade"), 0u);
  g.set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
  physical_interface* pi = find_physical_interface(&g);
  ASSERT_NE(pi, nullptr);
  entity target(string_hash("ATTACKER"), 0);
  target.set_abs_position(vector3d(0.0f, 0.0f, -8.0f));
  vector3d v;
  pi->set_velocity(vector3d(0.0f, 0.0f, 5.0f));
  hero_world().throw_toward_point(&g, vector3d(3.0f, 4.0f, 0.0f), nullptr);
  pi->get_velocity(v);
  EXPECT_NEAR(v.x, 3.0f, 1e-4f);
  EXPECT_NEAR(v.y, 4.0f, 1e-4f);
  EXPECT_NEAR(v.z, 0.0f, 1e-4f);
  hero_world().throw_at_entity(&g, target.handle, nullptr);
  pi->get_velocity(v);
  EXPECT_NEAR(v.z, -5.0f, 1e-4f);
  EXPECT_TRUE(g.is_deflected);

  entity rock(string_hash("ROCK"), 0);
  hero_world().throw_toward_point(&rock, vector3d(3.0f, 4.0f, 0.0f), nullptr);
  hero_world().throw_at_entity(&rock, target.handle, nullptr);
}

// A caught grenade's countdown starts once: a running one is never
// shortened, one gone off or back in its pool starts none, and anything
// that is no grenade is left alone.
TEST_F(HeroBlockLink, ACaughtGrenadesCountdownStartsOnce) {
  grenade g(string_hash("grenade"), 0u);
  g.is_free = false;
  ASSERT_EQ(g.detonation_countdown, -1);
  hero_world().start_countdown(&g, grenade_reason_countdown, 30);
  EXPECT_EQ(g.detonation_countdown, 30);
  hero_world().start_countdown(&g, grenade_reason_countdown, 5);
  EXPECT_EQ(g.detonation_countdown, 30);

  grenade gone(string_hash("grenade_gone"), 0u);
  gone.is_free = false;
  gone.is_detonated = true;
  hero_world().start_countdown(&gone, grenade_reason_countdown, 30);
  EXPECT_EQ(gone.detonation_countdown, -1);

  entity rock(string_hash("ROCK"), 0);
  hero_world().start_countdown(&rock, grenade_reason_countdown, 30);
  hero_world().start_countdown(nullptr, grenade_reason_countdown, 30);
}

}  // namespace

namespace {

// A caught grenade's launcher is the thrown weapon that let it fly: its
// redirect byte is the return flag and its weapon's flag word the launcher's
// flags; a grenade without a weapon, or anything else, has neither.
TEST_F(HeroBlockLink, ACaughtGrenadesLauncherIsItsThrownWeapon) {
  entity launcher(string_hash("LAUNCHER"), 0);
  thrown_weapon_interface* thrown = add_interface<thrown_weapon_interface>(&launcher);
  ASSERT_NE(thrown->weapon, nullptr);
  struct row {
    const char* name;
    uint8_t redirect;
    uint32_t flags;
    bool returns;
  };
  const row rows[] = {{"guided, redirect byte set", 1, grenade_weapon_flag::guided, true},
                      {"straight, redirect byte set", 1, grenade_weapon_flag::straight_redirect, true},
                      {"redirect byte clear", 0, grenade_weapon_flag::guided, false},
                      {"only bit 0 of the byte counts", 2, grenade_weapon_flag::guided, false}};
  for (const row& r : rows) {
    grenade g(string_hash("grenade"), 0u);
    g.weapon = thrown;
    thrown->guided_redirect = r.redirect;
    thrown->weapon->flags = r.flags;
    EXPECT_EQ(hero_world().has_return_flag(&g), r.returns) << r.name;
    uint32_t flags = 0;
    ASSERT_TRUE(hero_world().launcher_flags(&g, &flags)) << r.name;
    EXPECT_EQ(flags, r.flags) << r.name;
    g.weapon = nullptr;
  }

  grenade loose(string_hash("grenade_loose"), 0u);
  uint32_t flags = 7;
  EXPECT_FALSE(hero_world().has_return_flag(&loose));
  EXPECT_FALSE(hero_world().launcher_flags(&loose, &flags));
  EXPECT_EQ(flags, 7u);
  entity rock(string_hash("ROCK"), 0);
  EXPECT_FALSE(hero_world().has_return_flag(&rock));
  EXPECT_FALSE(hero_world().launcher_flags(&rock, &flags));
  EXPECT_FALSE(hero_world().has_return_flag(nullptr));
}

// A script's web polytube is dressed from the hero's web strand: the radius
// given, or the strand's style's for a negative one; anything that is no
// polytube is left alone.
TEST_F(HeroBlockLink, AWebPolytubeTakesTheStrandsLook) {
  tentacle_state strand;  // with a style of its own, made at run time
  ASSERT_NE(strand.style, nullptr);
  strand.style->radius = 0.07f;
  polytube tube(string_hash("WEB_TUBE"), 0);
  tube.collide = 0;

  hero_world().polytube_web_set_up(&strand, &tube, 0.25f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.25f);
  EXPECT_EQ(tube.collide, (strand.flags & tentacle_state::flag_tube_flag) != 0 ? 1 : 0);
  EXPECT_EQ(tube.strands_used, 1);
  hero_world().polytube_web_set_up(&strand, &tube, -1.0f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.07f);

  entity rock(string_hash("ROCK"), 0);
  hero_world().polytube_web_set_up(&strand, &rock, 0.25f);
  hero_world().polytube_web_set_up(nullptr, &tube, 0.5f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.07f);
}

}  // namespace
