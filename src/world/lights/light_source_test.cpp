#include "world/lights/light_source.h"

#include <gtest/gtest.h>


#include "entity/handles/entity_handle.h"
#include "entity/model/entity_world_services.h"

namespace {

const float red[4] = {1, 0, 0, 1};
const float white[4] = {1, 1, 1, 1};

TEST(light_properties, a_new_record_has_flag_one_and_a_finite_inverse_range) {
  light_properties p = light_properties_make(light_kind_spot, red, white, 2.0f, 6.0f);
  EXPECT_EQ(p.kind, light_kind_spot);
  EXPECT_EQ(p.flags, 1u);
  EXPECT_FLOAT_EQ(p.inverse_range, 0.25f);
  EXPECT_EQ(p.extra[0], 0.0f);
  EXPECT_EQ(light_properties_make(light_kind_point, red, white, 3.0f, 3.0f).inverse_range, 1e10f);
}

class light_source_test : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  void TearDown() override {
    entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(light_source_test, a_run_time_light_owns_a_copy_of_its_properties) {
  light_properties p = light_properties_make(light_kind_point, red, white, 1.0f, 12.0f);
  p.word68 = 68;
  p.word72 = 72;
  light_source light(p, nullptr, string_hash("lamp"));
  ASSERT_NE(light.properties, nullptr);
  EXPECT_NE(light.properties, &p);
  p.far_range = 99.0f;
  EXPECT_FLOAT_EQ(light.get_visual_radius(), 12.0f);
  EXPECT_EQ(light.properties->word68, 68u);
  EXPECT_EQ(light.properties->word72, 0u);  // the one word a copy leaves
  EXPECT_TRUE(light.is_light_source());
  EXPECT_EQ(light.get_flavor(), 6u);
}

}  // namespace
