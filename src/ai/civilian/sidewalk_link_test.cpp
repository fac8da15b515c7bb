/*
 * Checks the links, the candidate list, the point queries and the impostor walk against small road
 * networks built in memory. The fixture replaces the loaded-region service with a table the tests
 * fill, and load_grid builds a street grid and then rebuilds the candidates that the nearest-link
 * queries scan. Tests that only follow links from a node load a single segment and need no
 * candidates. Code under test draws from rand(), so a test either seeds it for a wanted coin or
 * accepts both walking directions.
 */
#include "ai/civilian/sidewalk_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/road_network_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "ai/traffic/road/traffic_lanes.h"

namespace {

// Leaves out height, because a walk's target is raised by 1 above the line it is compared with.
float flat_distance(const vector3d& a, const vector3d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// Seeds rand() so that its next draw has the given parity.
void seed_for_parity(int parity) {
  // The trial draw uses up the number it looks at, so the seed is set a second time to let the
  // code under test draw that same number.
  for (unsigned seed = 1;; ++seed) {
    srand(seed);
    if ((rand() & 1) == parity) {
      srand(seed);
      return;
    }
  }
}

std::vector<uint32_t> g_slots;
// Slots beyond the table report no region, so a test lists only the regions it wants loaded.
uint32_t slot_region(uint32_t slot) { return slot < g_slots.size() ? g_slots[slot] : sidewalk_no_region; }

class SidewalkLinks : public road_test::road_network_test {
 protected:
  // Each test starts with region 0 in the first slot and one box around the origin; a test that
  // needs more replaces both before it loads its grid.
  void SetUp() override {
    road_network_test::SetUp();
    g_slots = {0};
    road_test::regions() = {{{-500, -10, -500}, {500, 10, 500}}};
  }
  // The candidate list is global and holds pointers into the network, so it is emptied before the
  // base class tears down. Overflow is cleared by hand because a rebuild does not reset it.
  void TearDown() override {
    g_sidewalk_candidates.count = 0;
    g_sidewalk_candidates.overflow = 0;
    sidewalk_candidates_mark_dirty();
    road_network_test::TearDown();
  }
  // Keeps the description for street(), and marks the list dirty because an unmarked one would not
  // be refilled. The result is false when either the load or the rebuild did nothing.
  bool load_grid(const road_grid_desc& grid) {
    desc = grid;
    if (!load_and_build(road_grid(grid))) return false;
    sidewalk_candidates_mark_dirty();
    return sidewalk_candidates_rebuild();
  }
  uint16_t street(bool horizontal, uint32_t i, uint32_t j) const { return road_grid_street(desc, horizontal, i, j); }
  static const road_segment* segment(uint16_t i) { return road_network_segment(i); }

  road_grid_desc desc;
  // Copies the current services and exchanges only loaded_region, so the others keep working as
  // installed.
  scoped_install<ai_world_services> slots{ai_world, [] {
    ai_world_services s = ai_world();
    s.loaded_region = slot_region;
    return s;
  }()};
};

TEST(SidewalkLinkRecord, EqualityValidityAndReversal) {
  // Passes geometry_valid on purpose: the constructor must drop it, or the getters would return
  // the zero points as if they had been worked out.
  const sidewalk_link a(1, 2, 3, sidewalk_link::kind_crossing | sidewalk_link::geometry_valid, 0);
  EXPECT_EQ(a.flags, sidewalk_link::kind_crossing) << "a new link has no geometry";
  EXPECT_EQ(a.width, 1.0f);
  sidewalk_link moved = a;
  moved.start_point = vector3d(9, 9, 9);
  moved.width = 5.0f;
  moved.flags = 0;
  EXPECT_TRUE(moved == a) << "points, flags and width are not compared";
  EXPECT_FALSE(sidewalk_link(1, 2, 3, 2, 1) == a) << "another crossing end";
  EXPECT_TRUE(a.valid());
  EXPECT_FALSE(sidewalk_link().valid());
  EXPECT_FALSE(sidewalk_link(1, 2, sidewalk_link::none, 1, 0xff).valid());
  EXPECT_FALSE(sidewalk_link(sidewalk_link::none, 2, 3, 1, 0xff).valid());
  // Carries all the cached state that reversal must discard: both geometry bits and a width of 5.
  // The crossing end stays 0, since both directions cross the road at the same end.
  sidewalk_link r = moved;
  r.flags = sidewalk_link::kind_along | sidewalk_link::geometry_valid | sidewalk_link::runs_along_x;
  r = r.reversed();
  EXPECT_EQ(r.start_node, 2);
  EXPECT_EQ(r.end_node, 1);
  EXPECT_EQ(r.crossing_end, 0);
  EXPECT_EQ(r.flags, sidewalk_link::kind_along);
  EXPECT_EQ(r.width, 1.0f);
}

TEST_F(SidewalkLinks, ALegAlongTheSidewalkRunsDownItsMiddleFourUnitsLongerThanItsNodes) {
  ASSERT_TRUE(load_grid(road_grid_desc{}));
  const uint16_t s = street(true, 0, 1);
  sidewalk_link link = sidewalk_link::from_segment(s, 0);
  EXPECT_EQ(link.start_node, segment(s)->node[0][0]);
  EXPECT_EQ(link.end_node, segment(s)->node[1][0]);
  EXPECT_EQ(link.crossing_end, sidewalk_link::along);
  const road_node_state* a = road_node_get_state(link.start_node);
  const road_node_state* b = road_node_get_state(link.end_node);
  const vector3d start = link.get_start(), end = link.get_end();
  // Each end is pushed out by 2 beyond its node, hence the 4.
  EXPECT_NEAR(vector3d_distance(start, end), vector3d_distance(a->position, b->position) + 4.0f, 1e-3f);
  // The profile's sidewalk is 3 wide, which gives 1.8; the line itself lies half of 3.2, or 1.6,
  // from the node.
  EXPECT_FLOAT_EQ(link.get_width(), 3.0f + 0.2f - 1.4f);
  EXPECT_EQ(link.flags & (sidewalk_link::geometry_valid | sidewalk_link::runs_along_x),
            sidewalk_link::geometry_valid | sidewalk_link::runs_along_x);
  // Half way across the sidewalk from the node to the kerb.
  EXPECT_NEAR(std::fabs(start.z - a->position.z), (3.0f + 0.2f) * 0.5f, 0.01f) << "half the band from its far edge";
  // The way back walks the same line the other way.
  sidewalk_link back = link.reversed();
  // The looser tolerance allows for the sideways offset, which each direction takes from its own
  // start node and so from opposite ends of the street.
  EXPECT_NEAR(vector3d_distance(back.get_start(), end), 0.0f, 0.05f);
}

TEST_F(SidewalkLinks, AClosedSideGivesTheOtherSidesLeg) {
  road_grid_desc grid;
  // Closes side 0 of the horizontal streets in row 1 only, the row that the street below is taken
  // from.
  grid.side_flags_of = [](bool horizontal, uint32_t, uint32_t j, uint32_t side) -> uint8_t {
    return horizontal && j == 1 && side == 0 ? road_segment::side_closed : 0;
  };
  ASSERT_TRUE(load_grid(grid));
  const uint16_t s = street(true, 0, 1);
  // Asks for the closed side 0 and must get the nodes of side 1.
  const sidewalk_link link = sidewalk_link::from_segment(s, 0);
  EXPECT_EQ(link.start_node, segment(s)->node[0][1]);
  EXPECT_EQ(link.end_node, segment(s)->node[1][1]);
  EXPECT_FALSE(sidewalk_link::from_segment(sidewalk_link::none, 0).valid());
}

class SidewalkCrossings : public SidewalkLinks, public ::testing::WithParamInterface<uint8_t> {};

// Crossing byte 1 lays the crossing along the corner points, any other value
// square to the road.
TEST_P(SidewalkCrossings, RunSquareToTheRoadOrAlongTheCorners) {
  const uint8_t byte = GetParam();
  road_grid_desc grid;
  grid.crossing = byte;
  ASSERT_TRUE(load_grid(grid));
  const uint16_t s = street(false, 1, 0);  // an inner vertical street: it runs along z
  const road_segment* seg = segment(s);
  // Built by hand from the two nodes at the segment's start, so the crossing end is 0.
  sidewalk_link link(seg->node[0][0], seg->node[0][1], s, sidewalk_link::kind_crossing, 0);
  const vector3d d = vector3d_sub(link.get_end(), link.get_start());
  const vector3d corners =
      vector3d_sub(road_node_get_state(link.end_node)->corner, road_node_get_state(link.start_node)->corner);
  // The cross product in the ground plane is zero when the walking line is parallel to the line
  // between the corners.
  if (byte == 1) {
    EXPECT_NEAR(d.x * corners.z - d.z * corners.x, 0.0f, 1e-2f) << "along the corner points";
  } else {
    EXPECT_NEAR(d.z, 0.0f, 1e-3f) << "square to a road along z";
  }
  EXPECT_FLOAT_EQ(link.get_width(), 4.0f - 1.4f);
  // The street runs along z, so whichever way the crossing is laid it runs mostly along x.
  EXPECT_NE(link.flags & sidewalk_link::runs_along_x, 0);
}
INSTANTIATE_TEST_SUITE_P(Bytes, SidewalkCrossings, ::testing::Values(uint8_t{1}, uint8_t{2}));

TEST_F(SidewalkLinks, TheLinksFromANodePutTheWayBackFirst) {
  ASSERT_TRUE(load_grid(road_grid_desc{}));
  const uint16_t s = street(true, 0, 1);
  const sidewalk_link link = sidewalk_link::from_segment(s, 0);
  for (bool crossings : {false, true}) {
    // Held while the results are read, as the function asks of its callers; a new guard is taken
    // for each pass.
    recursive_lock_guard held(&sidewalk_link_results_lock);
    const uint32_t n = sidewalk_links_from_node(link, crossings);
    // The corner joins two segments, each of which offers one leg, and one crossing when those are
    // allowed.
    ASSERT_EQ(n, crossings ? 4u : 2u);
    EXPECT_TRUE(sidewalk_link_results[0] == link.reversed());
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(sidewalk_link_results[i].start_node, link.end_node);
      EXPECT_EQ(sidewalk_link_results[i].flags & sidewalk_link::geometry_valid, 0);
      if (!crossings) {
        EXPECT_EQ(sidewalk_link_results[i].kind(), sidewalk_link::kind_along);
      }
    }
  }
}

// One segment whose four corner nodes name no second segment.
road_map_desc lone_segment() {
  // Nodes 0 and 1 are the two sides at the segment's start, 2 and 3 those at its end. The crossing
  // byte must not be zero, or no crossing would be offered.
  road_map_desc m;
  m.profiles = {road_profile_two_way()};
  m.points = {{0, 0, 0}, {100, 0, 0}};
  road_map_desc::segment s;
  s.point_a = 0;
  s.point_b = 1;
  s.node[0][0] = 0;
  s.node[0][1] = 1;
  s.node[1][0] = 2;
  s.node[1][1] = 3;
  s.crossing[0] = s.crossing[1] = 2;
  m.segments = {s};
  for (int i = 0; i < 4; ++i) {
    road_map_desc::node n;
    n.segment[0] = 0;
    m.nodes.push_back(n);
  }
  return m;
}

TEST_F(SidewalkLinks, ANodeOfOneSegmentOffersTheWayBackAndItsCrossing) {
  ASSERT_TRUE(load_and_build(lone_segment()));
  // Ends at node 2, which is end 1, side 0: the leg from there goes back to node 0 and the
  // crossing goes over to node 3.
  const sidewalk_link link(0, 2, 0, sidewalk_link::kind_along, sidewalk_link::along);
  recursive_lock_guard held(&sidewalk_link_results_lock);
  // A single result skips the search for the way back, so this also shows that it lands in slot 0
  // by itself.
  ASSERT_EQ(sidewalk_links_from_node(link, false), 1u);
  EXPECT_TRUE(sidewalk_link_results[0] == link.reversed());
  ASSERT_EQ(sidewalk_links_from_node(link, true), 2u);
  EXPECT_TRUE(sidewalk_link_results[0] == link.reversed());
  EXPECT_TRUE(sidewalk_link_results[1] == sidewalk_link(2, 3, 0, sidewalk_link::kind_crossing, 1));
}

TEST_F(SidewalkLinks, CandidatesSkipRepeatsWithinARegionAndOpenOrSingleLaneProfiles) {
  road_grid_desc grid;
  grid.profiles = {road_profile_two_way(), road_profile_single_lane()};
  grid.profile_of = [](bool horizontal, uint32_t, uint32_t j) -> uint16_t { return horizontal && j == 1 ? 1 : 0; };
  // Two regions with the same box list the same segments, so every candidate is expected once for
  // each region.
  road_test::regions() = {{{-500, -10, -500}, {500, 10, 500}}, {{-500, -10, -500}, {500, 10, 500}}};
  // The empty slot comes first to show that the rebuild passes over it and goes on instead of
  // stopping there.
  g_slots = {sidewalk_no_region, 1, 0};
  ASSERT_TRUE(load_grid(grid));
  EXPECT_EQ(g_sidewalk_candidates.dirty, 0);
  EXPECT_FALSE(sidewalk_candidates_rebuild()) << "not dirty";
  const uint32_t n = g_sidewalk_candidates.count;
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n % 2, 0u) << "the same segments from both regions";
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_NE(road_network_profile(g_sidewalk_candidates.segments[i])->flags & road_profile::flag_single_lane, 1u << 2);
    // The second region's share starts at n / 2. That place is left out of the comparison of
    // neighbours, because repeats are dropped only within a region.
    if (i > 0 && i != n / 2) {
      EXPECT_NE(g_sidewalk_candidates.segments[i], g_sidewalk_candidates.segments[i - 1]) << i;
    }
  }
  EXPECT_EQ(g_sidewalk_candidates.segments[0], g_sidewalk_candidates.segments[n / 2]);
  EXPECT_EQ(g_sidewalk_candidates.overflow, 0);
}

TEST_F(SidewalkLinks, AFullCandidateListKeepsItsFirst512AndMarksTheOverflow) {
  road_grid_desc grid;
  // A 17 by 17 grid has 2 * 17 * 18 = 612 streets, 100 more than the list holds. The region below
  // is made larger than the fixture's to take them in.
  grid.columns = grid.rows = 17;  // 612 streets
  road_test::regions() = {{{-100, -10, -100}, {2000, 10, 2000}}};
  ASSERT_TRUE(load_grid(grid));
  EXPECT_EQ(g_sidewalk_candidates.count, max_sidewalk_candidates);
  EXPECT_EQ(g_sidewalk_candidates.overflow, 1);
}

TEST_F(SidewalkLinks, TheNearestLinkTakesTheNearerSideAndKeepsTheFirstOnATie) {
  ASSERT_TRUE(load_grid(road_grid_desc{}));
  const uint16_t s = street(true, 0, 1);  // along x at z 100, from x 0 to 100
  // One point 4 to each side of the street's middle, so that each sidewalk is the nearer one once.
  for (float z : {96.0f, 104.0f}) {
    // The side whose sidewalk lies on the point's side of the street.
    uint32_t side = 0;
    // Side 0 is right when its node and the point lie on the same side of z 100; when the two
    // comparisons differ, it must be side 1.
    if ((road_node_get_state(segment(s)->node[0][0])->position.z < 100.0f) != (z < 100.0f)) side = 1;
    const sidewalk_link leg = sidewalk_link::from_segment(s, side);
    const sidewalk_link found = nearest_sidewalk_link(vector3d(50, 0, z));
    // Either direction passes, because the query flips a coin for it.
    EXPECT_TRUE(found == leg || found == leg.reversed()) << z;
  }
  // The inner crossing (100, 100) is as near to each of the four streets
  // meeting there: the one met first among the candidates wins.
  const vector3d crossing(100, 0, 100);
  const road_segment* first = nullptr;
  // Repeats the query's own order, first in the list at distance zero, so the test does not depend
  // on how the grid numbers its streets.
  for (uint32_t i = 0; i < g_sidewalk_candidates.count && first == nullptr; ++i) {
    const road_segment* c = g_sidewalk_candidates.segments[i];
    if (road_segment_distance_sq(c, crossing.x, crossing.y, crossing.z) == 0.0f &&
        (c->side_flags[0] & 3) == 0 && (c->side_flags[1] & 3) == 0)
      first = c;
  }
  ASSERT_NE(first, nullptr);
  // Only the segment is compared, since the direction is random.
  EXPECT_EQ(nearest_sidewalk_link(crossing).segment, first->index);
}

TEST_F(SidewalkLinks, WithoutARoadNetworkNothingIsFound) {
  // The list is dirty here, so it is the absent network that makes the rebuild refuse.
  EXPECT_FALSE(sidewalk_candidates_rebuild());
  EXPECT_FALSE(nearest_sidewalk_link(vector3d(0, 0, 0)).valid());
  // Marked with 7 to show that a failed query leaves the caller's position as it was.
  vector3d untouched(7, 7, 7);
  EXPECT_FALSE(sidewalk_point_near(vector3d(0, 0, 0), &untouched).valid());
  EXPECT_EQ(untouched.x, 7.0f);
}

TEST_F(SidewalkLinks, PointsBesideTheNearestLink) {
  ASSERT_TRUE(load_grid(road_grid_desc{}));
  vector3d at;
  sidewalk_link link = sidewalk_point_at_link_end(vector3d(50, 0, 96), 0.0f, &at);
  ASSERT_TRUE(link.valid());
  EXPECT_NEAR(vector3d_distance(at, link.get_end()), 0.0f, 1e-4f) << "factor 0: the line's end";
  // A second query may flip the direction, so the link is taken anew and the point is compared
  // with that link's own end.
  link = sidewalk_point_at_link_end(vector3d(50, 0, 96), 1.0f, &at);
  EXPECT_NEAR(flat_distance(at, link.get_end()), link.get_width() * 0.5f, 1e-3f);
  // Uses the default lateral of 1, the right edge of the band.
  link = sidewalk_point_near(vector3d(50, 0, 96), &at);
  EXPECT_NEAR(at.x, 50.0f, 1e-3f);
  const float line_z = link.get_start().z;
  // The right side changes with the walking direction, so only the size of the offset is fixed,
  // not its sign.
  EXPECT_NEAR(std::fabs(at.z - line_z), link.get_width() * 0.5f, 1e-3f);
}

TEST_F(SidewalkLinks, TheImpostorWalkCountsItsLegsAndLeavesWhereTheWayEnds) {
  ASSERT_TRUE(load_and_build(lone_segment()));
  road_segment* seg = road_network_segment(0);
  fake_ped_walk ped{4, sidewalk_link(0, 2, 0, sidewalk_link::kind_along, sidewalk_link::along), {}, 1};
  // Starts at 1 so that leaving the old leg shows as a drop to 0; a count of 0 would stay where it
  // is.
  seg->fake_ped_count = 1;
  // An even draw keeps the ped walking; an odd one would end the walk before a leg is chosen.
  seed_for_parity(0);
  fake_ped_walk_step(ped);
  EXPECT_EQ(ped.walk_state, 1);
  EXPECT_TRUE(ped.link == sidewalk_link(2, 0, 0, sidewalk_link::kind_along, sidewalk_link::along))
      << "never a crossing: only the way back";
  EXPECT_EQ(seg->fake_ped_count, 0);
  // Compared on the ground only, since the target's extra unit of height has its own check below.
  EXPECT_NEAR(flat_distance(ped.target, ped.link.get_start()), 0.0f, ped.link.get_width() * 0.5f + 1e-3f);
  EXPECT_NEAR(ped.target.y, ped.link.get_start().y + 1.0f, 1e-4f);

  // Starting a leg counts it; the count is a byte and wraps.
  seg->fake_ped_count = 255;
  fake_ped_walk_step(ped);
  EXPECT_EQ(ped.walk_state, 0);
  EXPECT_EQ(seg->fake_ped_count, 0);
  fake_ped_walk_step(ped);
  EXPECT_EQ(ped.walk_state, 0) << "walking: nothing to do";

  // A corner whose every leg goes to a disabled node offers nothing: the
  // impostor fades out instead of taking a stale result.
  g_road_network->nodes.data[0]->flags |= road_node::flag_disabled;
  // From node 2 the leg leads to node 0 and the crossing to node 3. With both disabled neither can
  // be offered, though node 2 itself stays usable.
  g_road_network->nodes.data[3]->flags |= road_node::flag_disabled;
  ped.walk_state = 4;
  // The earlier steps left the ped on the way back to node 0, so the link is set again to one that
  // ends at node 2.
  ped.link = sidewalk_link(0, 2, 0, sidewalk_link::kind_along, sidewalk_link::along);
  seed_for_parity(0);
  fake_ped_walk_step(ped);
  EXPECT_EQ(ped.walk_state, 2);
  EXPECT_EQ(ped.fade_step, -32);

  // An invalid link, or the coin, also ends the walk.
  fake_ped_walk gone{1, sidewalk_link(), {}, 1};
  fake_ped_walk_step(gone);
  EXPECT_EQ(gone.walk_state, 2);
  fake_ped_walk flip{4, sidewalk_link(0, 2, 0, sidewalk_link::kind_along, sidewalk_link::along), {}, 1};
  // The coin is tossed before the neighbours are looked up, so the nodes disabled above play no
  // part in this exit.
  seed_for_parity(1);
  fake_ped_walk_step(flip);
  EXPECT_EQ(flip.walk_state, 2);
  EXPECT_EQ(flip.fade_step, -32);
}

}  // namespace
