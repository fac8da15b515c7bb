#include "ai/paths/path_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ai/framework/actor_core/info_node.h"
#include "core/strings/string_hash.h"
#include "crt/crt.h"

namespace {

void expect_vec(const vector3d& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(PathSupport, SegmentCrossingsGiveTheirCodesAndThePointOnB) {
  struct row {
    const char* what;
    vector3d a0, a1, b0, b1;
    int32_t dropped;
    uint32_t code_a, code_b;
    vector3d out;
  };
  const row rows[] = {
      {"parallel, overlapping on one line", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {6, 0, 0}, 2, 1, 1, {4, 0, 0}},
      {"parallel, apart", {0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}, 2, 2, 2, {2, 1, 0}},
      {"on one line, not overlapping", {0, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, 2, 2, 2, {5.5f, 0, 0}},
      // t = 0.5 on a, u = 0.25 on b: a quarter along b, its third component too.
      {"crossing inside both", {0, 0, 0}, {2, 0, 0}, {1, -0.5f, 7}, {1, 1.5f, 9}, 2, 4, 4, {1, 0, 7.5f}},
      {"crossing past b's end", {0, 0, 0}, {2, 0, 0}, {1, -3, 0}, {1, -1, 0}, 2, 4, 3, {1, -1, 0}},
      {"crossing behind a and past b", {2, 0, 0}, {4, 0, 0}, {1, -3, 0}, {1, -1, 0}, 2, 3, 3, {1, -3, 0}},
      // The (y, z) plane: x plays no part.
      {"dropped axis 0", {7, 0, 0}, {-7, 2, 0}, {3, 1, -0.5f}, {3, 1, 1.5f}, 0, 4, 4, {3, 1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    uint32_t ca = 0, cb = 0;
    vector3d out;
    segment_cross_2d(out, r.a0, r.a1, r.b0, r.b1, r.dropped, &ca, &cb);
    EXPECT_EQ(ca, r.code_a);
    EXPECT_EQ(cb, r.code_b);
    expect_vec(out, r.out.x, r.out.y, r.out.z);
    segment_cross_2d(out, r.a0, r.a1, r.b0, r.b1, r.dropped, nullptr, nullptr);  // codes are optional
  }
}

TEST(PathSupport, AnUncrossedSegmentGivesItsEndNearerToA) {
  vector3d out;
  // b ends short of a: b1 lies nearer a's two ends.
  segment_cross_or_nearer_end(out, {0, 0, 0}, {2, 0, 0}, {1, -3, 0}, {1, -1, 0}, 2);
  expect_vec(out, 1, -1, 0);
  segment_cross_or_nearer_end(out, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, 2);
  expect_vec(out, 1, 1, 0);
  // Crossed within b: the crossing itself.
  segment_cross_or_nearer_end(out, {0, 0, 0}, {2, 0, 0}, {1, -0.5f, 0}, {1, 1.5f, 0}, 2);
  expect_vec(out, 1, 0, 0);
}

TEST(PathSupport, ProjectionMeasuresInThePlaneAndCarriesAllComponents) {
  struct row {
    vector3d p;
    uint32_t code;
    vector3d projected, clamped;
  };
  // a-b in the (x, z) plane, rising in y, which the measure ignores.
  const vector3d a(0, 5, 0), b(10, 7, 0);
  const row rows[] = {
      {{5, 100, 3}, 0, {5, 6, 0}, {5, 6, 0}},
      {{15, 0, 0}, 2, {15, 8, 0}, {10, 7, 0}},
      {{-5, 0, 0}, 1, {-5, 4, 0}, {0, 5, 0}},
  };
  for (const row& r : rows) {
    uint32_t code = 99;
    vector3d out;
    project_on_segment_2d(out, a, b, r.p, 1, &code);
    EXPECT_EQ(code, r.code);
    expect_vec(out, r.projected.x, r.projected.y, r.projected.z);
    code = 99;
    clamp_on_segment_2d(out, a, b, r.p, 1, &code);
    EXPECT_EQ(code, r.code);
    expect_vec(out, r.clamped.x, r.clamped.y, r.clamped.z);
  }
}

TEST(PathSupport, ASegmentWithoutPlanarLengthProjectsToItsEndWithoutDividing) {
  // Vertical in the (x, z) plane: no length there, whatever its height.
  for (const vector3d& b : {vector3d(1, 9, 3), vector3d(1, 2, 3)}) {
    uint32_t code = 99;
    vector3d out;
    project_on_segment_2d(out, {1, 2, 3}, b, {4, 4, 4}, 1, &code);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(out.x, b.x);
    EXPECT_EQ(out.y, b.y);
    EXPECT_EQ(out.z, b.z);
    clamp_on_segment_2d(out, {1, 2, 3}, b, {4, 4, 4}, 1, nullptr);
    EXPECT_FALSE(std::isnan(out.x) || std::isnan(out.y) || std::isnan(out.z));
  }
}

TEST(PathSupport, SurfaceKindsChooseTheirUpDirection) {
  const vector3d fallback(0.5f, 0.5f, 0.0f), n(0, 0, 1);
  // 0 world up, 1 normal, 2 minus normal, 3 world down, 4 fallback.
  const int expected[16] = {4, 0, 1, 2, 3, 1, 2, 1, 3, 0, 4, 2, 2, 0, 1, 4};
  const vector3d answers[5] = {{0, 1, 0}, n, {0, 0, -1}, {0, -1, 0}, fallback};
  for (uint32_t kind = 0; kind < 16; ++kind) {
    SCOPED_TRACE(kind);
    vector3d out;
    surface_up_direction(out, fallback, n, kind);
    const vector3d& want = answers[expected[kind]];
    expect_vec(out, want.x, want.y, want.z);
  }
  EXPECT_TRUE(surface_kind_in_first_group(12));
  EXPECT_FALSE(surface_kind_in_first_group(13));
  EXPECT_TRUE(surface_kind_in_second_group(14));
  EXPECT_FALSE(surface_kind_in_second_group(3));
  EXPECT_TRUE(surface_kind_in_third_group(3));
  EXPECT_FALSE(surface_kind_in_third_group(4));
}

TEST(PathSupport, PlanarDirectionDropsTheNormalPart) {
  vector3d out;
  planar_direction(out, {0, 0, 0}, {3, 4, 5}, {0, 1, 0}, false);
  expect_vec(out, 3, 0, 5);
  planar_direction(out, {1, 1, 1}, {4, 9, 5}, {0, 1, 0}, true);
  expect_vec(out, 0.6f, 0, 0.8f);
  // Straight along the normal: nothing left, and normalising keeps it zero.
  planar_direction(out, {0, 0, 0}, {0, 2, 0}, {0, 1, 0}, true);
  expect_vec(out, 0, 0, 0);
  EXPECT_TRUE(direction_within_cone({1, 0, 0}, {0.7f, 0.71414f, 0}));
  EXPECT_FALSE(direction_within_cone({1, 0, 0}, {0.69f, 0.7238f, 0}));
}

TEST(PathSupport, WeightedChoiceFollowsTheWeights) {
  const float only_last[3] = {0, 0, 3};
  for (int k = 0; k < 200; ++k) ASSERT_EQ(weighted_random_index(only_last, 3), 2);
  const float zeros[2] = {0, 0};
  EXPECT_EQ(weighted_random_index(zeros, 2), -1);
  EXPECT_EQ(weighted_random_index(zeros, 0), -1);
  // A negative weight takes nothing from the others.
  const float negative[2] = {1, -2};
  for (int k = 0; k < 50; ++k) ASSERT_EQ(weighted_random_index(negative, 2), 0);
  const float one_to_three[2] = {1, 3};
  int first = 0;
  for (int k = 0; k < 4000; ++k) first += weighted_random_index(one_to_three, 2) == 0;
  EXPECT_GT(first, 800);
  EXPECT_LT(first, 1200);
}

// This seed makes the next rand() 0.
constexpr uint32_t seed_of_a_zero_draw = 2708534849u;

TEST(PathSupport, WeightedChoiceFallsBackToTheLastPositiveWeightWhenTheWalkFallsShort) {
  // 0 x an infinite sum is NaN, which no running sum reaches. The walk must
  // still name a choice that could be drawn, never run off the list.
  srand(seed_of_a_zero_draw);
  const float weights[3] = {1.0f, std::numeric_limits<float>::infinity(), 0.0f};
  EXPECT_EQ(weighted_random_index(weights, 3), 1);
  srand(1);
}

// Only a positive weight can be drawn: a draw of 0 used to stop at the first
// index, whatever its weight.
TEST(PathSupport, WeightedChoiceNeverAnswersAWeightThatIsNotPositive) {
  const float middle[3] = {0.0f, 2.0f, 0.0f};
  srand(seed_of_a_zero_draw);
  EXPECT_EQ(weighted_random_index(middle, 3), 1);
  for (int k = 0; k < 200; ++k) ASSERT_EQ(weighted_random_index(middle, 3), 1);
  const float after_negative[3] = {-4.0f, 0.0f, 1.0f};
  srand(seed_of_a_zero_draw);
  EXPECT_EQ(weighted_random_index(after_negative, 3), 2);
  const float none[3] = {0.0f, -1.0f, 0.0f};
  EXPECT_EQ(weighted_random_index(none, 3), -1);
  srand(1);
}

TEST(PathSupport, WeightedChoiceKeepsToItsRange) {
  const float weights[4] = {5.0f, 0.0f, 3.0f, 7.0f};
  for (int k = 0; k < 200; ++k) ASSERT_EQ(weighted_random_index(weights, 3, 1), 2);
  const struct {
    const float* weights;
    int32_t end, start;
  } refused[] = {{nullptr, 3, 0}, {weights, 2, 2}, {weights, 1, 2}, {weights, 3, -1}, {weights, 0, 0}};
  for (const auto& r : refused) EXPECT_EQ(weighted_random_index(r.weights, r.end, r.start), -1) << r.end << r.start;
}

TEST(PathSupport, SuperleapAnswersItsReasons) {
  const vector3d up(0, 1, 0), side(1, 0, 0);
  // 5 across and 40 up with the default limits: too near and too high.
  EXPECT_EQ(superleap_check({0, 0, 0}, {3, 40, 4}, side, up, nullptr), 6u);
  // Facing the surface answers that alone.
  EXPECT_EQ(superleap_check({0, 0, 0}, {3, 40, 4}, up, up, nullptr), 1u);
  EXPECT_EQ(superleap_check({0, 0, 0}, {20, 10, 0}, side, up, nullptr), 0u);
  // The crawl layer's own limits.
  info_node crawl;
  crawl.params().set_float(compute_string_hash("superleap_min_horiz_distance"), 4.0f);
  crawl.params().set_float(compute_string_hash("superleap_max_vert_distance"), 50.0f);
  EXPECT_EQ(superleap_check({0, 0, 0}, {3, 40, 4}, side, up, &crawl), 0u);
}

TEST(PathSupport, SortedRecordsAreFoundAsUnsignedKeys) {
  const uint32_t records[4][4] = {{10, 1, 1, 1}, {20, 2, 2, 2}, {30, 3, 3, 3}, {0x90000000u, 4, 4, 4}};
  struct row {
    uint32_t key;
    bool found;
    uint32_t index;
  };
  const row rows[] = {{20, true, 1}, {0x90000000u, true, 3}, {25, false, 2},
                      {5, false, 0}, {0xA0000000u, false, 4}, {10, true, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    uint32_t index = 99;
    EXPECT_EQ(sorted_record_find(&r.key, records, 4, &index), r.found);
    EXPECT_EQ(index, r.index);
  }
  uint32_t index = 99;
  const uint32_t key = 7;
  EXPECT_FALSE(sorted_record_find(&key, records, 0, &index));
  EXPECT_EQ(index, 0u);
}

}  // namespace
