#include "app/hero_links/frame/hero_block_link.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "interfaces/variant/variant_interface.h"
#include "interfaces/vehicle/vehicle_test_support.h"

namespace {

class HopObstacleLink : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    install_hero_block_services();
  }
  void TearDown() override {
    remove_hero_block_services();
    car_fixture::TearDown();
  }
};

// A car's animations know it by its skeleton joined with the variant it was
// made as; a car without a variant interface, or before one is applied, by
// its skeleton alone.
TEST_F(HopObstacleLink, ACarIsNamedWithTheVariantItWasMadeAs) {
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  const uint32_t skeleton = record_name_hash(car);
  EXPECT_EQ(hop_obstacle_skeleton_type(car).value, skeleton) << "no variant interface";

  auto* vi = static_cast<variant_interface*>(interface_table_get_or_create(
      car, interface_type_variant, []() -> generic_interface* { return new variant_interface(); }));
  ASSERT_NE(vi, nullptr);
  EXPECT_EQ(hop_obstacle_skeleton_type(car).value, skeleton) << "no variant applied yet";

  variant_record taxi{};
  taxi.name = string_hash("taxi").value;
  vi->current = &taxi;
  char text[32];
  std::snprintf(text, sizeof text, "0x%08x_0x%08x", skeleton, taxi.name);
  EXPECT_EQ(hop_obstacle_skeleton_type(car).value, compute_string_hash(text));
  vi->current = nullptr;
}

}  // namespace
