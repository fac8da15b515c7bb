/*
 * Checks the frame functions against a real runtime: the clock and its wrap, the plane limit, the
 * hand-over from pending to current view, and the order of the whole particle step. Most tests use
 * a fixture that starts the runtime and shuts it down again, and read the results straight from
 * the state block. The helpers at the end run without the fixture, one of them to check the frame
 * calls when no runtime exists.
 */
#include "world/effects/particles/efx_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/base/stub_log.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/particle_generator.h"

namespace {

// The translation sits in row 3, so this is an unrotated transform at (x, y, z).
matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The dictionary's random bits and pairs are global and outlive the runtime, so they are saved
// before efx_init and put back after efx_shutdown; otherwise one test's draws could change the
// next one's.
class EfxFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }
  efx_state* state = nullptr;
  uint32_t saved_bits = 0;
  uint32_t saved_pairs = 0;
};

TEST_F(EfxFrame, TheClockCountsMillisecondsAndKeepsThePreviousOne) {
  // 0.25 is exact in binary, so the sums 0.25 to 1.0 lose no millisecond to truncation.
  for (int i = 0; i < 4; ++i) efx_advance_time(0.25f);
  EXPECT_EQ(efx_get_time_ms(), 1000);
  EXPECT_EQ(state->previous_time_ms, 750);
  EXPECT_EQ(state->frame_number, 5);  // 1 at start-up
}

TEST_F(EfxFrame, TheFrameNumberWrapsToOne) {
  struct wrap_case {
    int32_t before, after;
  };
  // -1 steps to 0 and -7 to -6, neither above 0, so both become 1. INT_MAX steps to the most
  // negative value and becomes 1 as well.
  for (wrap_case c : {wrap_case{INT_MAX, 1}, wrap_case{-1, 1}, wrap_case{-7, 1}, wrap_case{41, 42}}) {
    state->frame_number = c.before;
    efx_advance_time(0.0f);
    EXPECT_EQ(state->frame_number, c.after) << c.before;
  }
}

TEST_F(EfxFrame, SevenCollisionPlanesKeepTheFirstSix) {
  float planes[7][4];
  // Each value names its place: plane 5, component 3 holds 10 * 5 + 3 = 53.
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 4; ++k) planes[i][k] = static_cast<float>(10 * i + k);
  efx_set_collision_planes(planes, 7);
  EXPECT_EQ(state->collision_plane_count, 6);
  EXPECT_EQ(state->collision_planes[5][3], 53.0f);
  efx_set_collision_planes(planes, 2);
  EXPECT_EQ(state->collision_plane_count, 2);
}

TEST_F(EfxFrame, TheCameraViewHasNoPlanesUntilDrawingAndIsCurrentOnlyOncePublished) {
  // Stale values that efx_set_camera has to clear from the pending view while the current one
  // keeps its six planes.
  state->pending_view.plane_count = 6;
  state->pending_view.planes[2][1] = 4.0f;
  state->current_view.plane_count = 6;
  efx_advance_time(0.1f);
  EXPECT_EQ(state->pending_view.valid, 0);
  efx_set_camera(at(1, 2, 3));
  EXPECT_EQ(state->pending_view.valid, 1);
  EXPECT_EQ(state->pending_view.plane_count, 0);
  EXPECT_EQ(state->pending_view.planes[2][1], 0.0f);
  // This frame's update still sees last frame's planes.
  EXPECT_EQ(state->current_view.plane_count, 6);
  efx_publish_view();
  EXPECT_EQ(state->current_view.plane_count, 0);
  EXPECT_EQ(state->current_view.camera.m[3][2], 3.0f);
}

// The particle step's eight steps in order, as the particle job runs them.
TEST_F(EfxFrame, TheParticleStepRunsItsEightStepsInOrder) {
  // Both are set because the next time_ms is worked out from time alone: 0.5 + 0.25 gives 750.
  state->time = 0.5;
  state->time_ms = 500;
  const int32_t marks_before = efx_get_marks()->frame_counter;
  platform::call_log_clear();
  int32_t start_ms;
  {
    frame_trace_scope trace;
    start_ms = efx_frame_begin(vector3d(0.0f, 1.0f, 0.0f), 0.25f, nullptr);
    // Marks the place between begin and end where the generators do their work.
    frame_trace("generators");
    efx_frame_end();
  }
  const std::vector<std::string> expected = {
      "efx_set_collision_planes", "efx_get_time_ms", "efx_marks_next_frame", "efx_advance_time",
      "efx_set_camera",           "generators",      "efx_update_all",       "efx_publish_view"};
  EXPECT_EQ(platform::call_log_calls("engine"), expected);
  // The start time is read before the clock moves.
  EXPECT_EQ(start_ms, 500);
  EXPECT_EQ(efx_get_time_ms(), 750);
  EXPECT_EQ(efx_get_marks()->frame_counter, marks_before + 1);
  ASSERT_EQ(state->collision_plane_count, 1);
  EXPECT_EQ(state->collision_planes[0][1], 1.0f);
  EXPECT_EQ(state->collision_planes[0][3], 0.0f);
  // Without a camera the view is the identity, and it is published.
  EXPECT_EQ(state->current_view.valid, 1);
  EXPECT_EQ(state->current_view.camera.m[0][0], 1.0f);
  EXPECT_EQ(state->current_view.camera.m[3][0], 0.0f);
}

// The step's update sees the advanced clock: an instance is stamped with the
// frame's new number and its last time is the new time.
TEST_F(EfxFrame, TheUpdateRunsOnTheAdvancedClock) {
  FxEffect effect;
  FxElement element;
  // A zeroed element has no distance range and no visibility test, so the spawn is not culled;
  // without a bounds tag the update cannot cull the instance either.
  std::memset(&effect, 0, sizeof effect);
  std::memset(&element, 0, sizeof element);
  effect.name = "frame_effect";
  effect.duration_ms = 1000;
  effect.group_a = 1;
  effect.elements = &element;
  FxInstance* instance = efx_spawn_instance(state, &effect, efx_get_time_ms(), at(0, 0, 0), efx_no_parent);
  ASSERT_NE(instance, nullptr);
  efx_frame_begin(vector3d(0.0f, 1.0f, 0.0f), 0.1f, nullptr);
  efx_frame_end();
  EXPECT_EQ(instance->update_frame, static_cast<uint32_t>(state->frame_number));
  // 0.1f is slightly more than a tenth, so truncation gives 100 and not 99.
  EXPECT_EQ(instance->last_time, 100);
  // Stopping drops the self reference and the particles; the release gives back the reference that
  // came with the spawn.
  efx_instance_stop(instance);
  efx_instance_release(instance);
}

TEST_F(EfxFrame, TheParticleJobDrivesTheFrame) {
  const int32_t frame = state->frame_number;
  // One call has to run one whole step: the frame number moves once and the view ends up
  // published.
  particle_generator_update(0.5f);
  EXPECT_EQ(state->frame_number, frame + 1);
  EXPECT_EQ(efx_get_time_ms(), 500);
  EXPECT_EQ(state->current_view.valid, 1);
}

TEST(EfxFrameHelpers, VectorsAreEqualOnlyWhenEveryComponentIs) {
  const float nan = __builtin_nanf("");
  EXPECT_TRUE(vector3d_equal(vector3d(1, 2, 3), vector3d(1, 2, 3)));
  EXPECT_FALSE(vector3d_equal(vector3d(1, 2, 3), vector3d(1, 2, 3.0001f)));
  EXPECT_FALSE(vector3d_equal(vector3d(nan, 0, 0), vector3d(nan, 0, 0)));
  EXPECT_TRUE(vector3d_equal(vector3d(0.0f, 0, 0), vector3d(-0.0f, 0, 0)));
}

TEST(EfxFrameHelpers, WithoutARuntimeTheFrameDoesNothing) {
  // Holds only because the fixture shuts its runtime down after each test.
  ASSERT_EQ(efx_get_state(), nullptr);
  EXPECT_EQ(efx_frame_begin(vector3d(0.0f, 1.0f, 0.0f), 0.5f, nullptr), 0);
  efx_frame_end();
  EXPECT_EQ(efx_get_time_ms(), 0);
}

}  // namespace
