#include "app/demo/reports/actors/ped_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string line() {
  char text[192];
  ped_report_line(text, sizeof text);
  return text;
}

class PedReport : public ::testing::Test {
 protected:
  void SetUp() override { ped_report_reset(); }
  void TearDown() override { ped_report_reset(); }
};

// Two pooled peds over five frames: one walks, is set down at a new spawn
// point (a placement, not a walk), leaves play and comes back; the other
// comes into play late, stops wandering and ends off the sidewalk.
TEST_F(PedReport, WalksArePerFrameStepsAndPlacementsAndReturnsAreCountedApart) {
  struct frame {
    bool a_in;
    vector3d a_at;
    bool b_in;
    vector3d b_at;
    bool b_wanders;
    bool b_on_sidewalk;
  } frames[] = {
      {true, {0, 0, 0}, false, {50, 0, 0}, false, false},
      {true, {1, 0, 0}, false, {50, 0, 0}, false, false},    // a walks 1
      {true, {40, 0, 0}, true, {50, 0, 0}, true, true},      // a is placed anew; b spawns
      {false, {40, 0, 0}, true, {50, 0, 0.5f}, true, true},  // a leaves play; b walks 0.5
      {true, {40, 0, 1.5f}, true, {50, 0, 1.0f}, false, false},  // a is back (a respawn; no walk from out of play)
  };
  for (const frame& f : frames) {
    ped_report_observe(1, f.a_in, f.a_at, true, true);
    ped_report_observe(2, f.b_in, f.b_at, f.b_wanders, f.b_on_sidewalk);
    ped_report_frame_end();
  }
  EXPECT_EQ(line(),
            "peds: 2 in the pool, 2 spawned, 1 wandering at the end, 1 on the sidewalks, 2.0 m walked, 1 respawned, "
            "at most 0 impostors in the crowd");
}

TEST_F(PedReport, APedMissingFromAFrameIsOutOfPlayAndItsNextStepIsNoWalk) {
  ped_report_observe(7, true, vector3d(0, 0, 0), true, true);
  ped_report_frame_end();
  // Its entity is gone for a frame (its district went), then it is back.
  ped_report_frame_end();
  ped_report_observe(7, true, vector3d(1, 0, 0), true, true);
  ped_report_frame_end();
  EXPECT_EQ(line(),
            "peds: 1 in the pool, 1 spawned, 1 wandering at the end, 1 on the sidewalks, 0.0 m walked, 1 respawned, "
            "at most 0 impostors in the crowd");
}

TEST_F(PedReport, AnEmptyRunSaysSo) {
  EXPECT_EQ(line(),
            "peds: 0 in the pool, 0 spawned, 0 wandering at the end, 0 on the sidewalks, 0.0 m walked, 0 respawned, "
            "at most 0 impostors in the crowd");
}

}  // namespace
