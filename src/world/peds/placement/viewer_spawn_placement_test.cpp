/*
 * Pins the numbers behind the placement rules with hand-picked points, then runs the spawn-point
 * choice on a link of a real road grid. The ring counter, the radius scale, the minimum visible
 * distance and the search results are global, so a test resets what it relies on first or puts
 * back what it changed afterwards. Random outcomes are checked by properties that hold for any
 * draw, such as lying between the link's ends, and not by exact positions.
 */
#include "world/peds/placement/viewer_spawn_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "world/peds/crowd/ped_settings.h"

namespace {

const vector3d ahead(0, 0, 1);

// The radius scale, restored after each test.
class ViewerPlacement : public ::testing::Test {
 protected:
  // The accessor returns a reference to one shared value, so a scale left at 0.5 would halve the
  // visible distance for later tests. TearDown also runs when an expectation has failed.
  void TearDown() override { ped_radius_scale() = 1.0f; }
};

// With a minimum visible distance of 20, the point 15 ahead fails at scale 1 but passes at 0.5,
// where the limit is 10. The pair (7, 0, 7) and (6.9, 0, 7) brackets the cone's edge: both are
// about 10 away, so only the angle tells them apart.
TEST_F(ViewerPlacement, TheConeScaleAndHeightRulesDecideWhatIsHidden) {
  const vector3d viewer(0, 0, 0), underground(0, -10, 0);
  const struct {
    const char* what;
    vector3d viewer;
    vector3d point;
    float scale;
    bool hidden;
  } rows[] = {
      {"behind", viewer, {0, 0, -5}, 1.0f, true},
      {"on the 45-degree boundary, near", viewer, {7, 0, 7}, 1.0f, true},
      {"just inside the cone, near", viewer, {6.9f, 0, 7}, 1.0f, false},
      {"in the cone, too near", viewer, {0, 0, 15}, 1.0f, false},
      {"in the cone, far enough", viewer, {0, 0, 25}, 1.0f, true},
      {"scale 0.5: 15 units passes", viewer, {0, 0, 15}, 0.5f, true},
      {"scale 0.5: 5 units fails", viewer, {0, 0, 5}, 0.5f, false},
      {"below 0: 60 under is refused", underground, {0, -70, 200}, 1.0f, false},
      {"below 0: 40 under is taken", underground, {0, -50, 200}, 1.0f, true},
      {"above 0: no height limit", viewer, {0, 60, 200}, 1.0f, true},
  };
  for (const auto& r : rows) {
    ped_radius_scale() = r.scale;
    EXPECT_EQ(is_spawn_point_hidden(r.point, r.viewer, ahead), r.hidden) << r.what;
  }
  // One unit straight ahead would be visible for any real direction, so only the zero-direction
  // rule can make this true.
  EXPECT_TRUE(is_spawn_point_hidden(vector3d(0, 0, 1), viewer, vector3d(0, 0, 0))) << "no view direction";
}

// The pair 60 and 59 brackets the radius. The last row is 495 above a viewer at height 5 and still
// passes, because the vertical limit needs a viewer below 0.
TEST_F(ViewerPlacement, FarFromTheViewerKeepsTheImpostorRadiusAndTheHeightRule) {
  const vector3d underground(0, -10, 0);
  EXPECT_TRUE(is_far_from_viewer(vector3d(60, 0, 0), vector3d(0, 0, 0)));
  EXPECT_FALSE(is_far_from_viewer(vector3d(59, 0, 0), vector3d(0, 0, 0)));
  EXPECT_FALSE(is_far_from_viewer(vector3d(100, -70, 0), underground));
  EXPECT_TRUE(is_far_from_viewer(vector3d(100, -50, 0), underground));
  EXPECT_TRUE(is_far_from_viewer(vector3d(100, 500, 0), vector3d(0, 5, 0)));
}

TEST_F(ViewerPlacement, TheRingRunsItsCounterFromZeroToTheStepsAndBack) {
  spawn_direction_ring_reset();
  std::vector<vector3d> got;
  // Twelve calls cover the eleven counter values 0 to 10 and the first value of the next round.
  for (int i = 0; i < 12; ++i) {
    vector3d v;
    got.push_back(spawn_direction_ring(v, 1, 2.0f));
  }
  // Quadrant 1 of 10 steps starts a quarter turn round: 2.5 steps of 0.628.
  for (int c = 0; c <= 10; ++c) {
    const float angle = (2.5f + static_cast<float>(c)) * 0.628f;
    EXPECT_NEAR(got[c].x, 2.0f * std::sin(angle), 2e-3f) << c;
    EXPECT_NEAR(got[c].z, 2.0f * std::cos(angle), 2e-3f) << c;
    EXPECT_EQ(got[c].y, 0.0f);
  }
  EXPECT_NEAR(got[11].x, got[0].x, 1e-5f) << "after the counter reached 10 it starts at 0 again";
  EXPECT_NEAR(got[11].z, got[0].z, 1e-5f);
}

TEST_F(ViewerPlacement, TwoSweepsAtOnceShareTheRingWithoutRepeatsOrSkips) {
  spawn_direction_ring_reset();
  // A multiple of 11 makes the two threads together take 11000 steps, exactly 1000 whole rounds,
  // so the expected counts do not depend on how the calls interleave.
  constexpr int per_thread = 11 * 500;
  std::vector<float> seen[2];
  // Each thread fills a vector of its own, so the ring counter is the only thing they contend for.
  auto sweep = [](std::vector<float>* out) {
    for (int i = 0; i < per_thread; ++i) {
      vector3d v;
      spawn_direction_ring(v, 0, 1.0f);
      out->push_back(v.x);
    }
  };
  std::thread a(sweep, &seen[0]), b(sweep, &seen[1]);
  a.join();
  b.join();
  // Every counter value 0..10 came out exactly 1000 times.
  int counts[11] = {};
  for (const auto& list : seen)
    for (float x : list) {
      // Recovers the counter value from x alone as the nearest sine. This works because 0.628 is
      // slightly less than a tenth of a full turn: steps 2 and 3 give about 0.9509 and 0.9513,
      // which an exact tenth would make equal.
      int best = 0;
      for (int c = 1; c <= 10; ++c)
        if (std::fabs(std::sin(c * 0.628f) - x) < std::fabs(std::sin(best * 0.628f) - x)) best = c;
      ++counts[best];
    }
  for (int c = 0; c <= 10; ++c) EXPECT_EQ(counts[c], 1000) << c;
}

TEST_F(ViewerPlacement, TheNewerResultOfAPairIsTheOneWithTheGreaterGeneration) {
  g_ped_spawn_results[ped_spawn_pair_full][0].publish(4);
  g_ped_spawn_results[ped_spawn_pair_full][1].publish(7);
  EXPECT_EQ(&ped_spawn_newest_result(ped_spawn_pair_full), &g_ped_spawn_results[ped_spawn_pair_full][1]);
  g_ped_spawn_results[ped_spawn_pair_full][0].publish(8);
  EXPECT_EQ(&ped_spawn_newest_result(ped_spawn_pair_full), &g_ped_spawn_results[ped_spawn_pair_full][0]);
  // The results are global, so both generations go back to 0 for the tests that publish their own.
  g_ped_spawn_results[ped_spawn_pair_full][0].publish(0);
  g_ped_spawn_results[ped_spawn_pair_full][1].publish(0);
}

TEST_F(ViewerPlacement, ACandidateWithNoViewDirectionIsTheViewerItself) {
  const vector3d viewer(10, 5, -3);
  vector3d p;
  spawn_candidate_near_viewer(p, viewer, vector3d(0, 0, 0), false, 100.0f, 20.0f);
  EXPECT_EQ(p.x, viewer.x);
  EXPECT_EQ(p.y, viewer.y);
  EXPECT_EQ(p.z, viewer.z);
  // A checked point the viewer could see goes straight ahead to the mean
  // distance.
  for (int i = 0; i < 20; ++i) {
    // The mean of 100 and 20 is 60. The draw is random, so either outcome is accepted on each of
    // the 20 tries.
    spawn_candidate_near_viewer(p, vector3d(0, 0, 0), ahead, true, 100.0f, 20.0f);
    const bool moved_ahead = std::fabs(p.x) < 1e-5f && std::fabs(p.z - 60.0f) < 1e-5f;
    EXPECT_TRUE(moved_ahead || is_spawn_point_hidden(p, vector3d(0, 0, 0), ahead));
  }
}

class ViewerPlacementCity : public road_test::road_network_test {
 protected:
  void SetUp() override {
    road_network_test::SetUp();
    ASSERT_TRUE(load(road_grid(road_grid_desc{})));
  }
  // Clears the stored links before the base class tears the network down, so that no result keeps
  // a link into a network that is gone.
  void TearDown() override {
    for (auto& pair : g_ped_spawn_results)
      for (auto& r : pair) {
        for (auto& s : r.slots) s = sidewalk_link();
        r.publish(0);
      }
    road_network_test::TearDown();
  }
};

TEST_F(ViewerPlacementCity, APointOnAResultsLinkFacesAlongItWhenHidden) {
  const uint16_t seg = road_grid_street(road_grid_desc{}, true, 0, 1);
  sidewalk_link link = sidewalk_link::from_segment(seg, 0);
  ASSERT_TRUE(link.valid());
  ped_spawn_search_result& r = g_ped_spawn_results[ped_spawn_pair_full][1];
  r.slots[0] = link;
  r.position = vector3d(1, 2, 3);
  // Published last, after the slot and position; 5 beats the other result's 0, so the
  // newest-result call picks this one.
  r.publish(5);
  const vector3d s = link.get_start(), e = link.get_end();
  const vector3d d = vector3d_sub(s, e);
  // A viewer looking away: every point is hidden.
  const vector3d viewer(-500, 0, -500), away(0, 0, -1);
  vector3d position, direction, target;
  const sidewalk_link got = spawn_point_from_newest_result(0, position, direction, target, viewer, away, 0.0f);
  EXPECT_TRUE(got == link);
  EXPECT_NEAR(direction.x, d.x, 1e-4f);
  EXPECT_NEAR(direction.z, d.z, 1e-4f);
  EXPECT_NEAR(target.x, e.x, 1e-4f) << "lateral factor 0: on the walking line";
  EXPECT_NEAR(target.z, e.z, 1e-4f);
  EXPECT_NEAR(position.y, s.y + 0.7f, 1e-4f);
  // The distances to the two ends add up to the link's length only for a point on the segment,
  // wherever the random draw put it.
  EXPECT_NEAR(vector3d_sub(vector3d(position.x, s.y, position.z), s).length() +
                  vector3d_sub(vector3d(position.x, s.y, position.z), e).length(),
              d.length(), 1e-2f)
      << "on the line between its ends";

  // A viewer who sees the point: the default link, the rejected point kept.
  const vector3d facing_link = vector3d_sub(vector3d_scale(vector3d_add(s, e), 0.5f), vector3d(0, 0, 1000.0f));
  // The viewer stands 1000 back from the link's middle, looking at it. That is far beyond the
  // usual 20, so the limit is raised to 5000 to make the point count as seen.
  ped_min_visible_spawn_distance() = 5000.0f;
  const sidewalk_link refused =
      spawn_point_from_newest_result(0, position, direction, target, facing_link, ahead, 0.0f);
  ped_min_visible_spawn_distance() = 20.0f;
  EXPECT_FALSE(refused.valid());
  // The same variable held the link's direction after the first call, so zero shows that the
  // refusal resets it.
  EXPECT_EQ(direction.x, 0.0f);
  EXPECT_EQ(direction.z, 0.0f);
  // An empty slot: the result's own position and no direction.
  spawn_point_from_newest_result(1, position, direction, target, viewer, away, 0.0f);
  EXPECT_EQ(position.x, 1.0f);
  EXPECT_EQ(position.z, 3.0f);
}

}  // namespace
