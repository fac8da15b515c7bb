// The orientations' question whether the owner holds its current up,
// answered through the app's mocomp answers by the owner's real player
// interface: each hold is one timed flag, on only once its delay has run out.

#include "app/anim_links/mocomp_answers_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "anim/als/frame/als_frame_services.h"
#include "app/anim_links/als_game_link.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/quellan_dvx_player_interface.h"

namespace {

class OrientationPlayer : public testing::Test {
 protected:
  void SetUp() override {
    install_als_game_services();
    body.reset(new actor(string_hash("orientation_owner"), 0));
  }
  void TearDown() override {
    if (hero != nullptr) interface_table_remove(body->interfaces, hero);
    hero = nullptr;
    body.reset();
    remove_als_game_services();
  }
  void give_hero_interface() {
    body->interfaces = new entity_interface_table();
    hero = new quellan_dvx_player_interface();
    hero->owner = body.get();
    interface_table_insert(body->interfaces, hero);
  }

  std::unique_ptr<actor> body;
  quellan_dvx_player_interface* hero = nullptr;
};

TEST_F(OrientationPlayer, AnOwnerWithoutAPlayerInterfaceHoldsNothing) {
  EXPECT_FALSE(als_owner().holds_current_up_1(body.get()));
  EXPECT_FALSE(als_owner().holds_current_up_2(body.get()));
}

TEST_F(OrientationPlayer, EachHoldIsItsOwnTimedFlagOnceItsDelayHasRunOut) {
  give_hero_interface();
  struct row {
    bool flag_a;
    float delay_a;
    bool flag_b;
    float delay_b;
    bool holds_1, holds_2;
  } rows[] = {
      {false, 0.0f, false, 0.0f, false, false},
      {true, 0.0f, false, 0.0f, true, false},
      {false, 0.0f, true, 0.0f, false, true},
      // A delay still running keeps the hold off whatever the flag says.
      {true, 0.25f, true, 0.0f, false, true},
      {true, 0.0f, true, 0.5f, true, false},
      // A delay that has gone below zero has run out.
      {true, -0.1f, true, -0.1f, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flag_a << r.delay_a << r.flag_b << r.delay_b);
    hero->set_timed_flag_a(r.flag_a, r.delay_a);
    hero->set_timed_flag_b(r.flag_b, r.delay_b);
    EXPECT_EQ(als_owner().holds_current_up_1(body.get()), r.holds_1);
    EXPECT_EQ(als_owner().holds_current_up_2(body.get()), r.holds_2);
  }
}

TEST_F(OrientationPlayer, RemovingPutsBackTheDefaultsWhichHoldNothing) {
  give_hero_interface();
  hero->set_timed_flag_a(true, 0.0f);
  ASSERT_TRUE(als_owner().holds_current_up_1(body.get()));
  remove_als_game_services();
  EXPECT_FALSE(als_owner().holds_current_up_1(body.get()));
  install_als_game_services();
}

}  // namespace
