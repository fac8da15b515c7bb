#include "ai/civilian/car/action_ai_vehicles.h"

#include <gtest/gtest.h>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

TEST(ActionAiVehicles, EachVehicleIsFiledOnceInFilingOrderUntilItsLastHolderLetsGo) {
  action_ai_vehicles_clear();
  for (uint32_t h : {7u, 0u, 9u, 7u, 3u}) action_ai_vehicles_add(h);
  EXPECT_EQ(action_ai_vehicles_snapshot(), (std::vector<uint32_t>{7, 9, 3})) << "0 is never filed";
  action_ai_vehicles_remove(9);
  action_ai_vehicles_remove(4);
  EXPECT_EQ(action_ai_vehicles_snapshot(), (std::vector<uint32_t>{7, 3}));
  // 7 has two holders: the first to let go leaves it filed.
  action_ai_vehicles_remove(7);
  EXPECT_EQ(action_ai_vehicles_snapshot(), (std::vector<uint32_t>{7, 3}));
  action_ai_vehicles_remove(7);
  EXPECT_EQ(action_ai_vehicles_snapshot(), (std::vector<uint32_t>{3}));
  action_ai_vehicles_clear();
  EXPECT_TRUE(action_ai_vehicles_snapshot().empty());
}

class ActionAiOccupants : public entity_test::world_fixture {};

// Without seats nobody rides. The seated answers are the hero's combat
// target list's vehicle tests, over the hero arena's car.
TEST_F(ActionAiOccupants, AnEntityWithoutSeatsCarriesNoOne) {
  entity plain(string_hash("plain"), 0);
  EXPECT_FALSE(has_hostile_occupant(nullptr, 0));
  EXPECT_FALSE(has_hostile_occupant(&plain, 0));
}

}  // namespace
