#include "app/demo/reports/actors/ped_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string line() {
  char text[256];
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
            "at most 0 impostors in the crowd, 0 with a card interface");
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
            "at most 0 impostors in the crowd, 0 with a card interface");
}

// The card interfaces are the most pooled peds carrying one in a frame: a
// ped that gains one later and a ped that is gone leave the figure as it was.
TEST_F(PedReport, CardsAreTheMostCarriedInOneFrame) {
  const vector3d at(0, 0, 0);
  ped_report_observe(1, false, at, false, false, true);
  ped_report_observe(2, false, at, false, false, false);
  ped_report_frame_end();
  ped_report_observe(1, false, at, false, false, true);
  ped_report_observe(2, false, at, false, false, true);
  ped_report_frame_end();
  ped_report_observe(2, false, at, false, false, true);
  ped_report_frame_end();
  const std::string text = line();
  const std::string tail = "at most 0 impostors in the crowd, 2 with a card interface";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(PedReport, AnEmptyRunSaysSo) {
  EXPECT_EQ(line(),
            "peds: 0 in the pool, 0 spawned, 0 wandering at the end, 0 on the sidewalks, 0.0 m walked, 0 respawned, "
            "at most 0 impostors in the crowd, 0 with a card interface");
}

}  // namespace

namespace {

std::string zombie_line() {
  char text[192];
  zombie_report_line(text, sizeof text);
  return text;
}

// Four frames of a crowd: a slot that comes to life is placed once however
// long it stays, one that empties and lives again is placed again (a zombie
// handed back); a pooled zombie is made real when it goes from hidden to
// shown; frames with the crowd off count as nothing run.
TEST_F(PedReport, TheZombieCrowdCountsPlacementsAndZombiesMadeRealAsTheyHappen) {
  struct frame {
    bool on;
    uint8_t life[3];
    zombie_report_pooled pool[2];
  } frames[] = {
      {false, {0, 0, 0}, {{11, false}, {12, false}}},
      {true, {32, 0, 64}, {{11, false}, {12, false}}},     // two placed
      {true, {255, 0, 0}, {{11, true}, {12, false}}},      // slot 2 empties; zombie 11 made real
      {true, {255, 32, 32}, {{11, true}, {12, true}}},     // slots 1 and 2 placed; zombie 12 made real
  };
  for (const frame& f : frames) zombie_report_observe(f.on, f.life, 3, f.pool, 2);
  EXPECT_EQ(zombie_line(),
            "zombies: the crowd ran 3 frames, 4 impostors placed, at most 3 shown at once, 2 made real (pool 2)");
  // A zombie hidden again and shown once more is made real a second time.
  const uint8_t none[3] = {0, 0, 0};
  const zombie_report_pooled hidden[1] = {{11, false}}, shown[1] = {{11, true}};
  zombie_report_observe(true, none, 3, hidden, 1);
  zombie_report_observe(true, none, 3, shown, 1);
  EXPECT_NE(zombie_line().find("3 made real"), std::string::npos) << zombie_line();
}

}  // namespace
