#include "hero/player_interface/controls/player_interface_input.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hwospc/input/input_frame.h"

namespace {

entity*& g_input_hero = g_game_state.hero;  // the game's hero is the record's

class HeroHeldEntity : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    context = std::make_unique<scoped_game_state>(no_hero);
  }
  void TearDown() override {
    context.reset();
    prop.reset();
    hero.reset();
    world_fixture::TearDown();
  }
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<actor> prop;
  std::unique_ptr<scoped_game_state> context;
};

// The keyboard's mode 3 follows the prop the hero holds; no hero, or one
// holding nothing, holds no entity.
TEST_F(HeroHeldEntity, TheHeroHoldsAnEntityOnlyWhileHeHoldsAProp) {
  EXPECT_FALSE(hero_holds_entity()) << "no hero";
  g_input_hero = hero->entity;
  EXPECT_FALSE(hero_holds_entity()) << "empty-handed";
  prop = std::make_unique<actor>(string_hash("crate"), 0);
  hero->player->set_held_prop(prop->handle, 1.0f);
  ASSERT_EQ(hero->player->get_held_prop(), prop->handle);
  EXPECT_TRUE(hero_holds_entity());
  // Someone else in the hero's place: an actor without the hero's interface.
  g_input_hero = prop.get();
  EXPECT_FALSE(hero_holds_entity());
}

// What the keyboard reads of the hero's hands is what he holds when the
// record is written, and stays so until it is written again.
TEST_F(HeroHeldEntity, TheRecordTakesWhatTheHeroHoldsWhenWritten) {
  scoped_input_frame frame{input_frame_record{}};
  g_input_hero = hero->entity;
  prop = std::make_unique<actor>(string_hash("crate"), 0);
  hero->player->set_held_prop(prop->handle, 1.0f);
  hero_write_input_keys();
  EXPECT_TRUE(g_input_frame.hero_keys.holds_entity);
  g_input_hero = nullptr;  // the hero gone
  EXPECT_TRUE(g_input_frame.hero_keys.holds_entity) << "not written again yet";
  hero_write_input_keys();
  EXPECT_FALSE(g_input_frame.hero_keys.holds_entity);
}

}  // namespace
