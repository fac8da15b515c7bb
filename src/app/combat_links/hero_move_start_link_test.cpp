// A combat move starting on the hero, with the combat states' services as
// the app installs them: what the move start leaves in his interface.

#include <gtest/gtest.h>

#include "ai/combat/moves/move_test_support.h"
#include "app/combat_links/combat_state_link.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/interface/hero_move_start.h"
#include "hero/player/quellan_dvx_player_interface.h"

namespace {

using namespace move_test;

class HeroMoveStart : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    install_combat_state_services();
    entity_base* e = fighter(0);
    e->set_hero(true);
    pi = static_cast<quellan_dvx_player_interface*>(interface_table_get_or_create(
        e, interface_type_player, [] { return static_cast<generic_interface*>(new quellan_dvx_player_interface()); }));
    ASSERT_NE(pi, nullptr);
    pi->owner = e;
    hero_move_start_clear(*pi);
  }
  void TearDown() override {
    fighter(0)->set_hero(false);
    remove_combat_state_services();
    fixture::TearDown();
  }
  quellan_dvx_player_interface* pi = nullptr;
};

// Each start leaves the move's three classes and its first target; the
// recovery time it draws is kept when it is longer than the hero's.
TEST_F(HeroMoveStart, TheHerosInterfaceKeepsTheClassesTheTargetAndTheLongestRecovery) {
  state(0).add_target(fighter(1)->handle);
  combo_move_data first;
  first.flags[0] |= (1u << 25) | (1u << 29);  // classes a and c
  first.params().set_float(h("recovery_time"), 1.0f);
  state(0).update_move_params(&first, true);
  const hero_move_start_record& r = hero_move_start(*pi);
  EXPECT_EQ(r.move_class[0], 1);
  EXPECT_EQ(r.move_class[1], 0);
  EXPECT_EQ(r.move_class[2], 1);
  EXPECT_EQ(pi->combat_target, fighter(1)->handle);
  EXPECT_FLOAT_EQ(r.recovery_time, 1.0f);

  struct row {
    float recovery;
    float kept;
  };
  const row rows[] = {{0.5f, 1.0f}, {2.0f, 2.0f}, {-1.0f, 2.0f}};
  for (const row& w : rows) {
    combo_move_data next;
    next.flags[1] |= 1u << 30;  // class b
    next.params().set_float(h("recovery_time"), w.recovery);
    state(0).update_move_params(&next, true);
    EXPECT_FLOAT_EQ(r.recovery_time, w.kept) << w.recovery;
    EXPECT_EQ(r.move_class[0], 0);
    EXPECT_EQ(r.move_class[1], 1);
  }
}

}  // namespace
