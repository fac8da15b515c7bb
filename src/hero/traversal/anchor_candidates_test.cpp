/*
 * Exercises the candidate list, its occupancy grid and the segment helper on small hand-worked
 * inputs. The list tests mostly insert through add(), which passes no rater, so cost equals score
 * unless a test changes the weight itself. The rating test instead hangs a player interface on an
 * actor and lets add_candidate find it.
 */
#include "hero/traversal/anchor_candidates.h"

#include <gtest/gtest.h>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/player/player_interface.h"

namespace {

const vector3d up(0, 1, 0);

// The default point is the same for every call, which is harmless without a grid; with one, a
// second call at that point would be dropped.
void add(anchor_candidate_list& list, float score, anchor_occupancy_grid* grid = nullptr,
         const vector3d& p = vector3d(0, 0, 0)) {
  list.add_candidate(grid, p, up, p, score, nullptr, nullptr, nullptr);
}

TEST(AnchorCandidateList, AFreshListIsEmptyWithUnitWeights) {
  anchor_candidate_list list;
  EXPECT_EQ(list.size(), 0u);
  for (const anchor_candidate& c : list.records) {
    EXPECT_EQ(c.weight, 1.0f);
    EXPECT_EQ(c.score, 0.0f);
    EXPECT_EQ(c.entity, nullptr);
    EXPECT_EQ(c.owner, nullptr);
  }
}

// The scores go in descending, so the insertion order is the reverse of the wanted one and the cut
// passes only if the list is sorted first.
TEST(AnchorCandidateList, AFullListIsCutToItsFiftyBestBeforeTheNextInsertion) {
  anchor_candidate_list list;
  // Scores 98 down to 1: the best fifty are 1 to 50.
  for (int i = 0; i < 98; ++i) add(list, static_cast<float>(98 - i));
  EXPECT_EQ(list.size(), 98u);
  add(list, 1000.0f);
  EXPECT_EQ(list.size(), 99u) << "98 plus one makes 99, no cut yet";
  // The list holds 99 here, so it is sorted and cut; the 1000 ranks last and goes, along with
  // scores 51 to 98.
  add(list, 5000.0f);
  ASSERT_EQ(list.size(), 51u) << "cut to 50, then stored as the 51st whatever its cost";
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(list[i].score, static_cast<float>(i + 1));
  EXPECT_EQ(list[50].score, 5000.0f);
}

TEST(AnchorCandidateList, RanksByScoreTimesWeight) {
  anchor_candidate_list list;
  add(list, 4.0f);
  add(list, 3.0f);
  add(list, 1.0f);
  // The worst score now has the lowest cost, 4 * 0.1 = 0.4 against 1 and 3, so sorting by score
  // alone would fail.
  list[0].weight = 0.1f;  // 0.4
  list.sort_by_cost();
  EXPECT_EQ(list[0].score, 4.0f);
  EXPECT_EQ(list[1].score, 1.0f);
  EXPECT_EQ(list[2].score, 3.0f);
}

// A rater's player interface that prefers points east of the origin.
class east_rating_interface : public player_interface {
 public:
  // The two factors lie on either side of 1, so neither can be mistaken for the default weight.
  float get_anchor_score_factor(const vector3d& point, uint32_t, float) override {
    return point.x > 0.0f ? 0.25f : 4.0f;
  }
};

TEST(AnchorCandidateList, TheRatersPlayerInterfaceWeighsEachPoint) {
  actor rater(string_hash("rater"), 0);
  // The factory's pointer is cast to the base type the interface table stores.
  interface_table_get_or_create(&rater, interface_type_player,
                                [] { return static_cast<generic_interface*>(new east_rating_interface()); });
  actor bystander(string_hash("bystander"), 0);  // no player interface
  const struct {
    const char* name;
    entity_base* rater;
    vector3d point;
    float weight;
  } cases[] = {
      {"east, rated", &rater, {5, 0, 0}, 0.25f},
      {"west, rated", &rater, {-5, 0, 0}, 4.0f},
      {"no player interface", &bystander, {5, 0, 0}, 1.0f},
      {"no rater", nullptr, {5, 0, 0}, 1.0f},
  };
  for (const auto& c : cases) {
    anchor_candidate_list list;
    list.add_candidate(nullptr, c.point, up, c.point, 2.0f, nullptr, nullptr, c.rater);
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0].weight, c.weight) << c.name;
    // With score 2 the east point costs 0.5 and the west point 8.
    EXPECT_EQ(list[0].cost(), 2.0f * c.weight) << c.name;
  }
}

// The cases share one grid and depend on their order: each rejected point falls in a cell that an
// earlier row has marked.
TEST(AnchorOccupancyGrid, OnePointPerCellTheFirstOneInserted) {
  anchor_occupancy_grid grid;
  grid.init(vector3d(0, 0, 0), vector3d(32, 32, 32));  // unit cells
  anchor_candidate_list list;
  const struct {
    const char* name;
    vector3d point;
    bool kept;
  } cases[] = {
      {"first in its cell", {3.2f, 4.5f, 5.9f}, true},
      {"same cell", {3.9f, 4.0f, 5.0f}, false},
      {"the neighbouring cell", {4.0f, 4.0f, 5.0f}, true},
      {"the far corner itself lands in the last cell", {32, 32, 32}, true},
      {"beyond the far corner is clamped to the last cell", {40, 33, 32.5f}, false},
      {"just inside the last cell", {31.5f, 31.5f, 31.5f}, false},
      {"below the near corner is clamped to the first cell", {-5, -1, -0.5f}, true},
      {"the near corner shares the first cell", {0, 0, 0}, false},
  };
  uint32_t expected = 0;
  for (const auto& c : cases) {
    add(list, 1.0f, &grid, c.point);
    if (c.kept) ++expected;
    EXPECT_EQ(list.size(), expected) << c.name;
  }
  anchor_candidate_list free_list;
  for (const auto& c : cases) add(free_list, 1.0f, nullptr, c.point);
  // Eight points stay far below the cut at 99, so a missing one could not be blamed on trimming.
  EXPECT_EQ(free_list.size(), std::size(cases)) << "without a grid every point is kept";
}

TEST(SegmentClosestParam, ClampedToTheSegment) {
  const vector3d a(0, 0, 0), b(10, 0, 0);
  // The unclamped parameters are -0.3 here and 1.3 on the next line.
  EXPECT_EQ(segment_closest_param(a, b, vector3d(-3, 1, 0)), 0.0f);
  EXPECT_EQ(segment_closest_param(a, b, vector3d(13, 1, 0)), 1.0f);
  EXPECT_FLOAT_EQ(segment_closest_param(a, b, vector3d(2.5f, 7, 0)), 0.25f);
  // The squared length is 0.000081, just under the 0.0001 limit, so the result is 0 although p
  // lies beyond the far end.
  EXPECT_EQ(segment_closest_param(a, vector3d(0.009f, 0, 0), vector3d(5, 0, 0)), 0.0f) << "too short";
}

}  // namespace
