/*
 * Checks which source sound_get_entity_velocity takes for a hero that has both a player and a
 * physical interface. A table of flag combinations drives one loop: each row builds a new actor,
 * gives the two interfaces different velocities, sets the flags and compares the answer with the
 * source the row expects. A null entity is tried last.
 */
#include "interfaces/sound/entity_sound_velocity.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

class EntitySoundVelocity : public entity_test::world_fixture {};

// Which velocity the hero's sounds take: the physical interface's while
// physics moves him, else the player interface's.
TEST_F(EntitySoundVelocity, PhysicsMovingTheEntityWinsOverThePlayersVelocity) {
  const vector3d physics(5, 0, 0), smoothed(0, 0, 3);
  struct row {
    const char* what;
    uint32_t physical_flags;
    bool standing;
    uint32_t standing_flags;
    bool from_physics;
  };
  const uint32_t managed = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  const row rows[] = {
      {"physics off", 0, false, 0, false},
      {"physics on, no standing interface", physical_interface::flag_enabled, false, 0, true},
      {"physics on, suspended", physical_interface::flag_enabled | physical_interface::flag_suspended, false, 0,
       false},
      {"physics on, standing managed", physical_interface::flag_enabled, true, managed, false},
      {"physics on, standing not on ground", physical_interface::flag_enabled, true,
       standing_interface::flag_allow_manage, true},
      {"a ragdoll, standing managed", physical_interface::flag_biped_running, true, managed, true},
  };
  for (const row& r : rows) {
    // Made anew for each row, so that no interface or flag of the row before is left in the table.
    actor hero(string_hash("hero"), 0);
    auto* player = static_cast<player_interface*>(interface_table_get_or_create(
        &hero, interface_type_player, []() -> generic_interface* { return new player_interface(); }));
    ASSERT_EQ(player_interface_of(&hero), player);
    player->average_velocity = smoothed;
    // Static because the factory lambda below captures nothing and could not name an ordinary
    // local.
    static physical_interface* made = nullptr;
    made = new physical_interface();
    auto* pi = static_cast<physical_interface*>(interface_table_get_or_create(
        &hero, interface_type_physical, [] { return static_cast<generic_interface*>(made); }));
    ASSERT_EQ(pi, made);
    pi->set_velocity(physics);
    pi->flags = r.physical_flags;
    if (r.standing) {
      auto* s = static_cast<standing_interface*>(interface_table_get_or_create(
          &hero, interface_type_standing, []() -> generic_interface* { return new standing_interface(); }));
      s->flags = r.standing_flags;
    }
    vector3d wanted = r.from_physics ? physics : smoothed;
    // The expected value is read back from the interface, so the row tests which source was chosen
    // and not how the interface stores a velocity.
    if (r.from_physics) pi->get_velocity(wanted);
    const vector3d got = sound_get_entity_velocity(&hero);
    // The sources differ in both x (5 against 0) and z (0 against 3), so a wrong choice shows in
    // either.
    EXPECT_FLOAT_EQ(got.x, wanted.x) << r.what;
    EXPECT_FLOAT_EQ(got.z, wanted.z) << r.what;
  }
  EXPECT_FLOAT_EQ(sound_get_entity_velocity(nullptr).x, 0.0f);
}

}  // namespace
