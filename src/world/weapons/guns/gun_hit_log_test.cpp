// A fighter's combat brain hears of the gun hits it takes.

#include <gtest/gtest.h>

#include <memory>

#include "ai/combat/brain/cpu_combat_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "world/weapons/guns/gun_weapon_test_support.h"
#include "world/weapons/weapon_interface.h"

namespace {

using brain_test::fighter;

class GunHitLog : public brain_test::fixture {};

// Each shot hit, dealt at once or from the pending list, is one more hit in
// the victim's brain and adds the damage dealt to its sum.
TEST_F(GunHitLog, EveryShotHitIsLoggedInTheVictimsCombatBrain) {
  entity body(string_hash("GUN"), 0);
  create_weapon_interface_on_demand(&body);
  auto* gun = new gun_weapon_interface();
  interface_table_insert(body.interfaces, gun);
  gun->set_owner(&body);
  fighter& v = add("VICTIM");
  v.a.flags |= entity_base::flag_visible;
  damage_interface* d = create_damage_interface_on_demand(&v.a);
  d->set_owner(&v.a);
  d->hit_points.reset(100, 0, 1000);
  gun->apply_hit(&body, &v.a, vector3d(0, 0, 10), vector3d(0, 0, 1), 10);
  EXPECT_EQ(v.brain->script_number(cpu_script_number::hits_logged), 1.0f);
  gun->queue_hit(&v.a, vector3d(0, 0, 10), vector3d(0, 0, -1), 10, 10);
  gun->deal_pending_hits(&body);
  EXPECT_EQ(v.brain->script_number(cpu_script_number::hits_logged), 2.0f);
  EXPECT_EQ(d->hit_points.current, 90);
  EXPECT_GT(v.brain->script_number(cpu_script_number::hit_amount_sum), 0.0f);
}

}  // namespace
