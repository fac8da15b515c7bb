#include "hero/cameras/hero_interface_lookup.h"

#include <gtest/gtest.h>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_camera_rig.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

class HeroInterfaceLookup : public entity_test::world_fixture {};

// A kept answer never outlives what the table holds: every change to the
// hero's set of interfaces, a new table, and another entity behind the
// handle are each seen on the next ask.
TEST_F(HeroInterfaceLookup, TheKeptAnswerFollowsTheHerosTable) {
  actor hero(string_hash("LOOKUP_HERO"), 0);
  hero.interfaces = new entity_interface_table();
  auto* plain = new camera_rig_player();
  interface_table_insert(hero.interfaces, plain);
  hero_interface_lookup lookup;
  const uint32_t h = hero.handle;
  EXPECT_EQ(lookup.player(&hero), plain);
  ASSERT_EQ(lookup.player(h), plain);
  EXPECT_EQ(lookup.hero_player(h), nullptr);  // a plain player interface is not the hero's form

  // Out of the table: the lookup answers none at once.
  interface_table_remove(hero.interfaces, plain);  // deletes it
  EXPECT_EQ(lookup.player(h), nullptr);
  EXPECT_EQ(lookup.player(&hero), nullptr);

  // The hero's own form comes in: both answers name it.
  auto* hero_form = new quellan_dvx_player_interface();
  interface_table_insert(hero.interfaces, hero_form);
  EXPECT_EQ(lookup.player(&hero), hero_form);
  EXPECT_EQ(lookup.hero_player(&hero), hero_form);
  EXPECT_EQ(lookup.player(h), hero_form);
  EXPECT_EQ(lookup.hero_player(h), hero_form);
  EXPECT_EQ(lookup.hero_player_of(h, hero_form), hero_form);

  // A new table in place of the old one.
  entity_interface_table* old_table = hero.interfaces;
  hero.interfaces = new entity_interface_table();
  EXPECT_EQ(lookup.player(h), nullptr);
  EXPECT_EQ(lookup.player(&hero), nullptr);
  delete hero.interfaces;
  hero.interfaces = old_table;
  EXPECT_EQ(lookup.player(h), hero_form);

  // Another entity, and a handle that names nothing.
  actor stranger(string_hash("LOOKUP_STRANGER"), 0);
  EXPECT_EQ(lookup.player(stranger.handle), nullptr);
  EXPECT_EQ(lookup.player(0u), nullptr);
  EXPECT_EQ(lookup.player(h), hero_form);
  // An interface that is not the hero's is cast, not taken for his.
  camera_rig_player other;
  EXPECT_EQ(lookup.hero_player_of(h, &other), nullptr);
  EXPECT_EQ(lookup.hero_player_of(h, nullptr), nullptr);

  hero.interfaces->clear();
  delete hero.interfaces;
  hero.interfaces = nullptr;
}

// A hero handle that outlives its entity: the lookup sees the slot emptied.
TEST_F(HeroInterfaceLookup, AGoneHeroAnswersNone) {
  hero_interface_lookup lookup;
  uint32_t h = 0;
  {
    actor hero(string_hash("LOOKUP_HERO"), 0);
    hero.interfaces = new entity_interface_table();
    auto* p = new quellan_dvx_player_interface();
    interface_table_insert(hero.interfaces, p);
    h = hero.handle;
    EXPECT_EQ(lookup.hero_player(h), p);
    hero.interfaces->clear();
    delete hero.interfaces;
    hero.interfaces = nullptr;
  }
  EXPECT_EQ(lookup.player(h), nullptr);
  EXPECT_EQ(lookup.hero_player(h), nullptr);
}

}  // namespace
