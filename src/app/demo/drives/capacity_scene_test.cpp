#include "app/demo/drives/capacity_scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "world/effects/particles/efx_test_support.h"

namespace {

TEST(CapacityScene, TheTextNamesTheFills) {
  capacity_scene_plan plan;
  ASSERT_TRUE(capacity_scene_parse(
      "ruvade capacity scene 1\n# a comment\n\ntraffic_density 1\neffect_instances 512 efx_missing\n"
      "props 172 capacity_prop\nprop_trackers 192\n",
      plan));
  EXPECT_TRUE(plan.traffic);
  EXPECT_FLOAT_EQ(plan.traffic_density, 1.0f);
  EXPECT_EQ(plan.effect_instances, 512u);
  EXPECT_EQ(plan.effect_name, "efx_missing");
  EXPECT_EQ(plan.props, 172u);
  EXPECT_EQ(plan.prop_prefix, "capacity_prop");
  EXPECT_EQ(plan.prop_trackers, 192u);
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
      "ruvade capacity scene 1\nprops 0 capacity_prop\n",
      "ruvade capacity scene 1\nprops 12\n",
      "ruvade capacity scene 1\nprop_trackers 193\n",
  };
  for (const char* text : bad) {
    capacity_scene_plan plan;
    EXPECT_FALSE(capacity_scene_parse(text, plan)) << text;
    EXPECT_FALSE(plan.traffic) << text;
    EXPECT_EQ(plan.effect_instances, 0u) << text;
    EXPECT_EQ(plan.props, 0u) << text;
  }
}

TEST(CapacityScene, AFolderWithoutTheFileHasNoScene) {
  EXPECT_FALSE(capacity_scene_load("/nonexistent/capacity_scene.txt"));
  capacity_scene_step(nullptr);
  EXPECT_EQ(capacity_scene_spawned(), 0u);
}

// The scene's effect fill against the particle runtime with its built-in
// package ("efx_missing"): a scene file in a folder of its own.
class CapacitySceneEffects : public efx_runtime_test {
 protected:
  void TearDown() override {
    capacity_scene_clear();
    if (!path.empty()) unlink(path.c_str());
    efx_runtime_test::TearDown();
  }
  void load(const std::string& text) {
    char name[] = "/tmp/capacity_scene_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    path = name;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ASSERT_TRUE(capacity_scene_load(path));
  }
  uint32_t live() const { return state->ring_published - state->ring_tail; }
  // One frame of the scene's: the fill, then the runtime's update.
  void fill_frame(int32_t time_ms) {
    state->time_ms = time_ms;
    capacity_scene_fill(vector3d(10.0f, 0.0f, 20.0f));
    frame(time_ms);
  }
  std::string path;
};

// The ring fills at most capacity_scene_spawns_per_frame a frame up to the
// asked count, and no spawn is tried past it: a ring asked for its whole
// capacity ends full, never over.
TEST_F(CapacitySceneEffects, TheRingFillsAFewAFrameUpToTheCountAskedFor) {
  struct row {
    uint32_t asked;
    std::vector<uint32_t> live_after;
  };
  const row rows[] = {
      {100, {64, 100, 100}},
      {512, {64, 128, 192, 256, 320, 384, 448, 512, 512}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.asked);
    load("ruvade capacity scene 1\neffect_instances " + std::to_string(r.asked) + " efx_missing\n");
    int32_t t = 0;
    for (uint32_t expected : r.live_after) {
      fill_frame(t += 16);
      EXPECT_EQ(live(), expected);
    }
    EXPECT_EQ(capacity_scene_spawned(), r.asked);
    capacity_scene_clear();
    unlink(path.c_str());
    path.clear();
    for (int i = 0; i < 10; ++i) frame(t += 1000);
  }
}

// A held instance moves on its circle each frame (so a trail lays points);
// once let go it plays out and its slot is filled again.
TEST_F(CapacitySceneEffects, HeldInstancesMoveAndAreLetGoInTurn) {
  load("ruvade capacity scene 1\neffect_instances 10 efx_missing\n");
  fill_frame(16);
  ASSERT_EQ(live(), 10u);
  std::vector<float> x_before;
  for (const FxInstance& i : state->instances)
    if (i.definition != nullptr) x_before.push_back(i.target_transform.m[3][0]);
  fill_frame(32);
  std::vector<float> x_after;
  for (const FxInstance& i : state->instances)
    if (i.definition != nullptr) x_after.push_back(i.target_transform.m[3][0]);
  ASSERT_EQ(x_after.size(), x_before.size());
  for (size_t i = 0; i < x_after.size(); ++i) EXPECT_NE(x_after[i], x_before[i]) << i;
  int32_t t = 32;
  for (uint32_t f = 0; f < capacity_scene_hold_frames + 60; ++f) fill_frame(t += 16);
  EXPECT_GT(capacity_scene_spawned(), 10u);
  EXPECT_LE(live(), 10u);
}

TEST_F(CapacitySceneEffects, AnEffectTheRuntimeDoesNotKnowSpawnsNothing) {
  load("ruvade capacity scene 1\neffect_instances 20 no_such_effect\n");
  fill_frame(16);
  EXPECT_EQ(live(), 0u);
  EXPECT_EQ(capacity_scene_spawned(), 0u);
}

}  // namespace
