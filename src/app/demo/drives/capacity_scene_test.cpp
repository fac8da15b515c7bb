#include "app/demo/drives/capacity_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CapacityScene, TheTextNamesTheFills) {
  capacity_scene_plan plan;
  ASSERT_TRUE(capacity_scene_parse(
      "ruvade capacity scene 1\n# a comment\n\ntraffic_density 1\neffect_instances 512 efx_missing\n", plan));
  EXPECT_TRUE(plan.traffic);
  EXPECT_FLOAT_EQ(plan.traffic_density, 1.0f);
  EXPECT_EQ(plan.effect_instances, 512u);
  EXPECT_EQ(plan.effect_name, "efx_missing");
  ASSERT_TRUE(capacity_scene_parse("ruvade capacity scene 1\n", plan));
  EXPECT_FALSE(plan.traffic);
  EXPECT_EQ(plan.effect_instances, 0u);
}

// A damaged scene fills nothing at all, not the lines before the damage.
TEST(CapacityScene, ADamagedTextIsRefusedWhole) {
  const char* const bad[] = {
      "",
      "ruvade capacity scene 2\ntraffic_density 1\n",
      "ruvade capacity scene 1\ntraffic_density 1\nfill_everything 7\n",
      "ruvade capacity scene 1\ntraffic_density 1.5\n",
      "ruvade capacity scene 1\ntraffic_density nan\n",
      "ruvade capacity scene 1\neffect_instances 513 efx_missing\n",
      "ruvade capacity scene 1\neffect_instances 0 efx_missing\n",
      "ruvade capacity scene 1\neffect_instances 12\n",
      "ruvade capacity scene 1\neffect_instances 12 efx_missing extra\n",
  };
  for (const char* text : bad) {
    capacity_scene_plan plan;
    EXPECT_FALSE(capacity_scene_parse(text, plan)) << text;
    EXPECT_FALSE(plan.traffic) << text;
    EXPECT_EQ(plan.effect_instances, 0u) << text;
  }
}

TEST(CapacityScene, AFolderWithoutTheFileHasNoScene) {
  EXPECT_FALSE(capacity_scene_load("/nonexistent/capacity_scene.txt"));
  capacity_scene_step(nullptr);
  EXPECT_EQ(capacity_scene_spawned(), 0u);
}

}  // namespace
