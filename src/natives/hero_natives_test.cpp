#include "natives/hero_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "natives/native_call_test_support.h"

namespace {

// Records the fractions it is given (the hero's own interface turns them
// into levels).
class progress_interface : public player_interface {
 public:
  std::vector<float> fractions;
  void set_rpg_progress(float fraction) override { fractions.push_back(fraction); }
};

entity_base* g_hero = nullptr;

uint32_t num_word(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

class HeroNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_hero = nullptr;
    ise_game_services g{};
    g.hero = [] { return g_hero; };
    game = std::make_unique<scoped_install<ise_game_services>>(ise_game, g);
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    pi = static_cast<progress_interface*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new progress_interface(); }));
  }
  void TearDown() override {
    hero.reset();
    game.reset();
    world_fixture::TearDown();
  }
  void set_progress(float v) {
    EXPECT_TRUE(call_listed_native(hero_natives(), "slf__quellan_set_rpg_progress__num__t", {num_word(v)}).empty());
  }

  std::unique_ptr<scoped_install<ise_game_services>> game;
  std::unique_ptr<entity> hero;
  progress_interface* pi = nullptr;
};

// The fraction reaches the game hero's interface as the script gave it;
// without a hero, or with a hero that has no player interface, the call
// does nothing (and the argument is still taken off the stack).
TEST_F(HeroNatives, TheProgressGoesToTheGameHerosPlayerInterface) {
  set_progress(0.5f);
  EXPECT_TRUE(pi->fractions.empty());
  g_hero = hero.get();
  set_progress(1.5f);
  set_progress(-1.0f);
  EXPECT_EQ(pi->fractions, (std::vector<float>{1.5f, -1.0f}));
  entity bare(string_hash("bare"), 0u);
  g_hero = &bare;
  set_progress(0.25f);
  EXPECT_EQ(pi->fractions.size(), 2u);
}

}  // namespace
