// The golden trace: the hero walks the golden frame script for 600 frames on
// the camera kit's level with the chase camera behind him; the camera's
// transforms replay identically run after run and match the checked-in
// trace. To write the trace anew after a deliberate change of the camera:
//   RUVADE_REGENERATE_CAMERA_TRACE=src/hero/cameras/testdata/hero_camera_trace.inc
//     build/src/ruvade_hero_tests --gtest_filter='QuellanCameraTrace.*'
// (one command line, run from the source root), then review the difference.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_camera_rig.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/targets/combat_target_list.h"

namespace {

const char golden_trace[] =
#include "hero/cameras/testdata/hero_camera_trace.inc"
    ;

class QuellanCameraTrace : public entity_test::world_fixture {
 protected:
  std::vector<camera_trace_frame> run() {
    combat_target_list::instance().clear();
    hero_camera_rig rig(true);
    std::vector<camera_trace_frame> frames = run_frame_script(rig, golden_frame_script());
    combat_target_list::instance().clear();
    return frames;
  }
};

TEST_F(QuellanCameraTrace, SixHundredFramesReplayIdenticallyAndMatchTheGoldenTrace) {
  const std::vector<camera_trace_frame> first = run();
  const std::vector<camera_trace_frame> second = run();
  ASSERT_EQ(first.size(), 600u);
  std::string difference;
  EXPECT_TRUE(camera_traces_match(first, second, 0.0f, &difference)) << "a replay differs: " << difference;

  if (const char* out = std::getenv("RUVADE_REGENERATE_CAMERA_TRACE")) {
    FILE* f = std::fopen(out, "w");
    ASSERT_NE(f, nullptr) << out;
    std::fprintf(f, "R\"trace(%s)trace\"\n", write_camera_trace(first).c_str());
    std::fclose(f);
    GTEST_SKIP() << "wrote " << out;
  }
  std::vector<camera_trace_frame> golden;
  std::string error;
  ASSERT_TRUE(read_camera_trace(golden_trace, &golden, &error)) << error;
  EXPECT_TRUE(camera_traces_match(first, golden, 1e-3f, &difference)) << "against the golden trace: " << difference;
  // The camera really moved: the walk is not a standing shot.
  EXPECT_GT(vector3d_distance(first.front().eye, first.back().eye), 5.0f);
}

TEST(CameraTrace, TheTextRoundTripsAndBadTextIsRefusedByLine) {
  const std::vector<camera_trace_frame> frames = {
      {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 1.0f},
      {{-1.5f, 2.25f, 0.125f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.75f},
  };
  std::vector<camera_trace_frame> back;
  std::string error;
  ASSERT_TRUE(read_camera_trace(write_camera_trace(frames), &back, &error)) << error;
  std::string difference;
  EXPECT_TRUE(camera_traces_match(frames, back, 0.0f, &difference)) << difference;
  back[1].eye.y += 0.01f;
  EXPECT_FALSE(camera_traces_match(frames, back, 1e-3f, &difference));
  EXPECT_NE(difference.find("frame 1"), std::string::npos) << difference;

  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "empty"},
      {"camera_trace 2 1\n", "line 1"},
      {"camera_trace 1 2\n0 1 2 3 0 0 1 0 1 0 1\n", "line 3"},
      {"camera_trace 1 1\n0 1 2 3 0 0 1 0 1 0\n", "line 2"},
      {"camera_trace 1 1\n5 1 2 3 0 0 1 0 1 0 1\n", "line 2"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(read_camera_trace(b.text, &back, &error)) << b.text;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
}

}  // namespace
