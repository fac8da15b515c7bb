/*
 * Checks the clip distances read from an entity, the search for the nearest row, and the table
 * itself. The first group needs the world fixture because it builds entities; the others work on
 * the process-wide table alone. That table outlives each test, so a test that rewrites a row puts
 * it back, and the row check allows for rows changed elsewhere.
 */
#include "entity/model/measures/distance_clip_range.h"

#include <gtest/gtest.h>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

class DistanceClipRange : public entity_test::world_fixture {};

TEST_F(DistanceClipRange, EachClassGivesItsNearAndFar) {
  const struct {
    uint32_t clip_class;
    bool far_mark;
    float near_distance, far_distance;
  } rows[] = {
      {0, false, 40, 50},   {1, false, 15, 20},  {9, false, 90, 100},   {14, false, 500, 510},
      {15, false, 250, 250}, {3, true, 250, 250},
  };
  for (const auto& r : rows) {
    entity e(string_hash("CLIPPED"), 0);
    // Replaces only the class bits; the entity's other flags stay as its constructor left them.
    e.flags2 = (e.flags2 & ~entity_base::flags2_clip_class_mask) | r.clip_class;
    if (r.far_mark) e.flags2 |= entity_base::flags2_far_clip;
    // No expected distance is negative, so an output that was never written shows up as a failure.
    float n = -1.0f, f = -1.0f;
    get_distance_clip_range(&e, &n, &f);
    EXPECT_EQ(n, r.near_distance) << r.clip_class;
    EXPECT_EQ(f, r.far_distance) << r.clip_class;
  }
  float n = -1.0f, f = -1.0f;
  get_distance_clip_range(nullptr, &n, &f);
  EXPECT_EQ(n, 40.0f);
  EXPECT_EQ(f, 50.0f);
}

}  // namespace

// Row 0 takes part in the search like the others: 225 is 5 from its 220 but 25 from row 12's 200.
// For 251 the gaps are 29 to row 13 and 31 to row 0.
TEST(FindNearestDistanceClip, PicksTheRowWhoseNearDistanceIsClosestAndTheLowerOnATie) {
  const struct {
    float distance;
    uint32_t row;
  } rows[] = {
      {17.5f, 1},   // 15 and 20 are as near: the lower row
      {1000.0f, 14},  // near 500, before the last row's 100000
      {251.0f, 13},   // the slingshot flight's: 280 is nearer than 220
      {0.0f, 1},
      {225.0f, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(find_nearest_distance_clip(r.distance), r.row) << r.distance;
}

TEST(DistanceClipTable, HoldsItsSixteenRowsWithTheLastFarAtOneMillionAndOne) {
  const float rows[16][3] = {
      {1, 220, 230},  {20, 15, 20},   {20, 20, 25},   {20, 30, 35},  {20, 40, 45},   {20, 50, 55},
      {20, 60, 65},   {20, 70, 75},   {20, 80, 85},   {20, 90, 100}, {20, 100, 110}, {20, 150, 160},
      {20, 200, 210}, {20, 280, 290}, {20, 500, 510}, {20, 100000, 1000001},
  };
  ASSERT_EQ(distance_clip_row_count, 16u);
  for (uint32_t r = 0; r < 16; ++r) {
    const distance_clip_row& row = distance_clip_table[r];
    // Row 6, 10 and 13 may have been widened by the view-distance set-up of
    // another test; the factor stays in every case.
    EXPECT_EQ(row.first, rows[r][0]) << r;
    if (r == 6 || r == 10 || r == 13) continue;
    EXPECT_EQ(row.start, rows[r][1]) << r;
    EXPECT_EQ(row.end, rows[r][2]) << r;
    EXPECT_FLOAT_EQ(row.start_squared, rows[r][1] * rows[r][1]) << r;
    EXPECT_FLOAT_EQ(row.end_squared, rows[r][2] * rows[r][2]) << r;
    // The fade works on squared distances: row 1 runs from 225 to 400, so its inverse range is
    // 1/175.
    EXPECT_FLOAT_EQ(row.inverse_range, 1.0f / (row.end_squared - row.start_squared)) << r;
  }
  EXPECT_EQ(distance_clip_table[15].end, 1000001.0f);
  EXPECT_FLOAT_EQ(distance_clip_table[15].start_squared, 1e10f);
  // The squares are about 1e12 and 1e10, a difference near 9.9e11, whose inverse is 1.0101e-12.
  EXPECT_NEAR(distance_clip_table[15].inverse_range, 1.0101e-12f, 1e-15f);
}

TEST(DistanceClipTable, SetRewritesARowAndAnEmptyBandFadesByOne) {
  // Copies the whole row, derived fields included, so the last line can restore it without
  // computing anything again.
  const distance_clip_row kept = distance_clip_table[6];
  const struct {
    float near_distance, far_distance, inverse;
  } cases[] = {
      {60, 80, 1.0f / (6400.0f - 3600.0f)},
      {50, 50, 1.0f},  // near equal to far
      {80, 60, 1.0f},  // a band turned inside out
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(distance_clip_set(6, kept.first, c.near_distance, c.far_distance));
    EXPECT_EQ(distance_clip_table[6].start, c.near_distance);
    EXPECT_EQ(distance_clip_table[6].end, c.far_distance);
    EXPECT_FLOAT_EQ(distance_clip_table[6].inverse_range, c.inverse) << c.near_distance << " " << c.far_distance;
    EXPECT_EQ(distance_clip_table[6].first, kept.first);
  }
  // 16 is the first index past the table, and the largest unsigned value is what -1 becomes; both
  // are refused.
  EXPECT_FALSE(distance_clip_set(16, 1, 1, 2));
  EXPECT_FALSE(distance_clip_set(0xFFFFFFFFu, 1, 1, 2));
  distance_clip_table[6] = kept;
}
