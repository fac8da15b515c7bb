// The hero's damageable-entity search as the running game answers it: the
// AI's best damageable physical entity in a band and cone from a point.

#include "app/hero_links/hero_search_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/game/game_test_support.h"
#include "entity/model/entity.h"
#include "hero/interface/hero_shared_utilities.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"

namespace {

class HeroSearchLink : public game_test::app_fixture {
 protected:
  // An entity at the point, with a damage interface when `damageable`, and
  // the physical interface every candidate of the search has.
  entity* place(const char* name, const vector3d& at, bool damageable) {
    things.push_back(std::make_unique<entity>(string_hash(name), entity_base::flag_visible));
    entity* e = things.back().get();
    e->set_abs_position(at);
    create_physical_interface_on_demand(e);
    if (damageable) create_damage_interface_on_demand(e)->set_owner(e);
    return e;
  }
  std::vector<std::unique_ptr<entity>> things;
};

// The scripts' search: from the searcher's position along a direction, a
// distance band, a wide height band and a 45 degree cone (its cosine twice),
// the option words 0, 0, 0, 1, 0.
damageable_search_limits script_limits(float near_distance, float far_distance) {
  const float cone = std::cos(45.0f * 3.14159265f / 180.0f);
  return {{near_distance, far_distance, -100.0f, 100.0f, cone, cone}, {0, 0, 0, 1, 0}};
}

TEST_F(HeroSearchLink, TheSearchFindsTheBestDamageableEntityInItsBandAndCone) {
  entity* searcher = place("SEARCHER", vector3d(0.0f, 0.0f, 0.0f), true);
  place("CRATE", vector3d(0.0f, 0.0f, 4.0f), false);  // nearest, but nothing to damage
  entity* near_thug = place("NEAR_THUG", vector3d(0.5f, 0.0f, 6.0f), true);
  entity* far_thug = place("FAR_THUG", vector3d(0.0f, 0.0f, 14.0f), true);
  entity* behind = place("BEHIND", vector3d(0.0f, 0.0f, -3.0f), true);  // outside the cone
  const vector3d ahead(0.0f, 0.0f, 1.0f);

  EXPECT_EQ(find_best_damageable_entity_from(searcher, vector3d(0.0f, 0.0f, 0.0f), ahead, script_limits(0.0f, 20.0f)),
            near_thug);
  // A band past the near one, and one that holds nobody.
  EXPECT_EQ(find_best_damageable_entity_from(searcher, vector3d(0.0f, 0.0f, 0.0f), ahead, script_limits(8.0f, 20.0f)),
            far_thug);
  EXPECT_EQ(find_best_damageable_entity_from(searcher, vector3d(0.0f, 0.0f, 0.0f), ahead, script_limits(0.0f, 3.0f)),
            nullptr);
  // Turned round, the one behind is the only one in the cone; the searcher
  // is never his own target.
  EXPECT_EQ(find_best_damageable_entity_from(searcher, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, -1.0f),
                                             script_limits(0.0f, 20.0f)),
            behind);
}

}  // namespace
