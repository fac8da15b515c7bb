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

// The query reads the filed set itself: what is not filed, gone or out of
// range is never the answer, however near.
TEST_F(ActionAiOccupants, TheNearestVehicleIsTheNearestFiledLiveOneInRange) {
  action_ai_vehicles_clear();
  entity far_car(string_hash("far_car"), 0), near_car(string_hash("near_car"), 0), unfiled(string_hash("unfiled"), 0);
  far_car.set_abs_position(vector3d(9.0f, 0.0f, 0.0f));
  near_car.set_abs_position(vector3d(0.0f, 4.0f, 3.0f));
  unfiled.set_abs_position(vector3d(1.0f, 0.0f, 0.0f));
  auto* gone = new entity(string_hash("gone"), 0);
  gone->set_abs_position(vector3d(0.5f, 0.0f, 0.0f));
  const uint32_t gone_handle = gone->handle;
  delete gone;
  for (uint32_t h : {gone_handle, far_car.handle, near_car.handle}) action_ai_vehicles_add(h);
  const vector3d origin(0.0f, 0.0f, 0.0f);
  struct probe {
    float radius;
    entity_base* expected;
  };
  for (const probe& c : {probe{10.0f, &near_car}, probe{5.0f, &near_car}, probe{4.9f, nullptr}, probe{0.0f, nullptr}})
    EXPECT_EQ(find_nearest_vehicle(origin, c.radius), c.expected) << "radius " << c.radius;
  EXPECT_EQ(find_nearest_vehicle(vector3d(8.0f, 0.0f, 0.0f), 10.0f), &far_car);
  action_ai_vehicles_remove(near_car.handle);
  EXPECT_EQ(find_nearest_vehicle(origin, 10.0f), &far_car);
  action_ai_vehicles_clear();
  EXPECT_EQ(find_nearest_vehicle(origin, 10.0f), nullptr);
}

}  // namespace
