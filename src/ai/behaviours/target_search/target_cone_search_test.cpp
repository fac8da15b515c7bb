/*
 * Places a guard, an enemy of a hated team and a damageable prop in the world's entity grid and
 * checks which of them the cone searches choose. The fixture builds all three and their team
 * relations before each test; a test then gives the candidates their places and compares the
 * returned entity and the filled hit. Covered are the contest between entity and prop, the case in
 * which props are not searched, and candidates lost to the cone or to the excluded list.
 */
#include "ai/behaviours/target_search/target_cone_search.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/behaviours/target_search/target_flags.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

void make_damageable(entity_base& e, int32_t hit_points) {
  // An entity that already has an interface table keeps it and gains the damage interface.
  if (e.interfaces == nullptr) e.interfaces = new entity_interface_table();
  auto* d = new damage_interface();
  interface_table_insert(e.interfaces, d);
  d->owner = &e;
  d->hit_points.maximum = 100;
  d->hit_points.current = hit_points;
}

// Both steps are needed: the walk finds the entity through its box in the grid, and the rating
// measures to its position.
void place(entity_base& e, const vector3d& at) {
  e.set_abs_position(at);
  the_entity_grid().place(&e, vector3d{at.x - 0.5f, at.y, at.z - 0.5f}, vector3d{at.x + 0.5f, at.y + 2, at.z + 0.5f});
}

class ConeSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ai_team_relations_init();
    // The guard is created in team 0 and the enemy in team 6, so this makes the enemy a target for
    // the guard.
    ai_team_set_hates(0, 6);
    guard = std::make_unique<ai_test::ai_actor>("guard", 0);
    guard->set_abs_position(vector3d{0, 0, 0});
    enemy = std::make_unique<ai_test::ai_actor>("thug", 6);
    enemy->flags |= entity_base::flag_visible;
    make_damageable(*enemy, 50);
    prop = std::make_unique<entity>();
    prop->flags |= entity_base::flag_visible;
    make_damageable(*prop, 10);
  }
  void TearDown() override {
    // The grid holds pointers to the entities, so it is emptied before they are destroyed.
    the_entity_grid().clear();
    enemy.reset();
    prop.reset();
    guard.reset();
    ai_team_relations_init();
    world_fixture::TearDown();
  }
  target_cone_search_params params(target_hit_info* out, uint32_t flags = 0) {
    return target_cone_search_params{20.0f, {-5.0f, 5.0f, 0.5f, -2.0f}, nullptr, out, 0, 1, flags};
  }
  std::unique_ptr<ai_test::ai_actor> guard, enemy;
  std::unique_ptr<entity> prop;
};

TEST_F(ConeSearch, APropWinsOverALowerEntityValue) {
  struct row {
    const char* what;
    float enemy_z, prop_z;
    bool prop_wins;
  };
  // Straight ahead the value is 1 - z / 20. First row: enemy 0.7, prop 0.9. Second row: enemy 0.9,
  // prop 0.55.
  const row rows[] = {{"the prop nearer", 6.0f, 2.0f, true}, {"the enemy nearer", 2.0f, 9.0f, false}};
  const vector3d origin{0, 0, 0}, facing{0, 0, 1}, up{0, 1, 0};
  for (const row& r : rows) {
    place(*enemy, {0, 0, r.enemy_z});
    place(*prop, {0, 0, r.prop_z});
    target_hit_info out{0, target_hit_value_unset, target_hit_score_unset, 0};
    entity_base* chosen = find_best_target(guard.get(), origin, facing, up, 0.0f, params(&out));
    entity_base* expected = r.prop_wins ? static_cast<entity_base*>(prop.get()) : enemy.get();
    EXPECT_EQ(chosen, expected) << r.what;
    EXPECT_EQ(out.handle, expected->handle) << r.what;
    EXPECT_GT(out.value, 0.0f) << r.what;
  }
}

TEST_F(ConeSearch, ExplicitFlagsWithoutAnAttackerSearchNoProps) {
  place(*enemy, {0, 0, 6});
  place(*prop, {0, 0, 2});
  const vector3d origin{0, 0, 0}, facing{0, 0, 1}, up{0, 1, 0};
  EXPECT_EQ(find_best_target(nullptr, origin, facing, up, 0.0f, params(nullptr, ai_target::TARGET_AI_ENEMY)),
            enemy.get());
  // With flags 0 the prop search runs even without an attacker, and the nearer prop wins.
  EXPECT_EQ(find_best_target(nullptr, origin, facing, up, 0.0f, params(nullptr)), prop.get());
}

TEST_F(ConeSearch, OnlyCandidatesInsideTheConeAndNotExcludedAreFound) {
  place(*enemy, {0, 0, -4});  // behind
  place(*prop, {0, 0, 3});
  const std::vector<uint32_t> excluded{prop->handle};
  target_cone_search_params p = params(nullptr);
  // The exclusion reaches the prop search too, through the copied parameters, so nothing is left
  // to find.
  p.excluded = &excluded;
  // A zero facing takes the attacker's own (+z).
  EXPECT_EQ(find_best_target(guard.get(), vector3d{0, 0, 0}, vector3d{0, 0, 0}, vector3d{0, 0, 0}, 0.0f, p),
            nullptr);
  EXPECT_EQ(find_best_prop_target(vector3d{0, 0, 0}, vector3d{0, 0, 1}, vector3d{0, 1, 0}, 0.0f, params(nullptr)),
            prop.get());
}

}  // namespace
