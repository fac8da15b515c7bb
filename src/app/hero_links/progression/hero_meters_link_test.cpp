#include "app/hero_links/progression/hero_meters_link.h"

#include <gtest/gtest.h>

#include "app/game/game_test_support.h"
#include "interfaces/player/player_interface.h"
#include "world/peds/summon_manager.h"

namespace {

// The summon manager's question of the hero, as the app's start-up installs
// it: his traversal states (a web, a pole, a wall, a grind, a crawl) are
// traversing; standing, jumping or fighting is not, nor is no hero.
class HeroMetersLink : public game_test::app_fixture {};

TEST_F(HeroMetersLink, TheSummonsAskWhetherTheHeroTraverses) {
  world* w = g_world;
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(mission_game().hero_traversing()) << "no hero";
  auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
  w->entity_list.add(hero);
  w->hero = hero;
  interface_table_get_or_create(hero, interface_type_player,
                                [] { return static_cast<generic_interface*>(new player_interface()); });
  player_interface* pi = player_interface_of(hero);
  ASSERT_NE(pi, nullptr);
  const struct {
    int32_t state;
    bool traversing;
  } cases[] = {{hero_state_swing, true},          {hero_state_pole_swinging, true}, {hero_state_crawl, true},
               {hero_state_wall_sprint, true},    {hero_state_running_grind, true}, {hero_state_standing, false},
               {hero_state_jump, false},          {hero_state_combat, false}};
  for (const auto& c : cases) {
    pi->state_id = c.state;
    EXPECT_EQ(mission_game().hero_traversing(), c.traversing) << "state " << c.state;
  }
  EXPECT_FALSE(mission_game().front_end_modal()) << "the pause menu is closed";
  w->hero = nullptr;
}

}  // namespace
