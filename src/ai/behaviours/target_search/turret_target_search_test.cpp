#include "ai/behaviours/target_search/turret_target_search.h"

#include <gtest/gtest.h>

#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

using ai_actor_list_test::fake_actor;

class TurretTargetSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ai_team_relations_init();
    ai_team_set_hates(turret_team, enemy_team);
    ai_team_clear_hates(turret_team, friend_team);
  }
  void TearDown() override {
    actors.clear();
    ai_team_relations_init();
    world_fixture::TearDown();
  }
  fake_actor* add(const vector3d& at, uint32_t team) {
    fake_actor* a = actors.add(at);
    a->core->alive = 1;
    a->core->team = team;
    return a;
  }
  ai_core* search(entity_base* turret) {
    return find_best_turret_target(turret, 0.0f, 20.0f, -20.0f, 20.0f, 0.5f, -1.1f, 0x10011, turret_team);
  }
  static constexpr uint32_t turret_team = 3, enemy_team = 5, friend_team = 6;
  ai_actor_list_test::fake_actor_list actors;
};

// The nearest enemy straight ahead of the turret wins; a friend nearer
// still, or an enemy behind the turret, is never chosen.
TEST_F(TurretTargetSearch, TheBestEnemyAheadOfTheTurret) {
  entity turret(string_hash("turret"), 0u);
  turret.set_abs_position(vector3d(0, 0, 0));
  add({0, 0, 12}, enemy_team);
  fake_actor* near_enemy = add({0, 0, 6}, enemy_team);
  add({0, 0, 2}, friend_team);
  fake_actor* behind = add({0, 0, -3}, enemy_team);
  EXPECT_EQ(search(&turret), near_enemy->core.get());
  // Turned round, the turret faces the one behind it.
  matrix4x4 round = *turret.world_po;
  round.m[0][0] = -1.0f;
  round.m[2][2] = -1.0f;
  turret.set_abs_po(round);
  EXPECT_EQ(search(&turret), behind->core.get());
}

// Without a turret the world origin looks along +z; with no enemy in
// reach nobody is chosen.
TEST_F(TurretTargetSearch, NoTurretOrNoEnemy) {
  fake_actor* ahead = add({0, 0, 4}, enemy_team);
  EXPECT_EQ(search(nullptr), ahead->core.get());
  actors.clear();
  add({0, 0, 4}, friend_team);
  EXPECT_EQ(search(nullptr), nullptr);
}

}  // namespace
