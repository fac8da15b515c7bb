#include "render/polytube/polytube_rings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr float circle[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
constexpr float up_y[3] = {0.0f, 1.0f, 0.0f};

// A line's builder over an output with room for a few segments.
struct tube {
  polytube_profile profile;
  std::vector<polytube_ring_vertex> vertices = std::vector<polytube_ring_vertex>(256);
  std::vector<uint16_t> indices = std::vector<uint16_t>(512, 0xEEEE);
  polytube_output output{};
  polytube_ring_builder builder;

  explicit tube(const float (*pairs)[2], uint32_t count) : profile{pairs, count} {
    output.indices = indices.data();
    output.vertices = vertices.data();
    builder.profile = &profile;
    builder.output = &output;
    builder.colour = 0xFF336699u;
    builder.v_per_metre = 0.5f;
  }
  void add(float x, float y, float z, const float up[3] = up_y) {
    const float q[3] = {x, y, z};
    polytube_add_ring(builder, q, up);
    ++builder.point_count;
  }
  size_t vertex_count() const { return static_cast<size_t>(output.vertices - vertices.data()); }
  size_t index_count() const { return static_cast<size_t>(output.indices - indices.data()); }
};

TEST(polytube_rings, ARingAlongXIsTheUnitCircleAcrossTheLine) {
  tube t(circle, 4);
  t.add(0.0f, 0.0f, 0.0f);
  t.add(2.0f, 0.0f, 0.0f);
  ASSERT_EQ(t.vertex_count(), 8u);
  // C + a B + b N with B = (0, 0, 1), N = (0, 1, 0), in centimetres: the
  // near ring at x = 0, the far ring at x = 200.
  const int16_t yz[4][2] = {{0, 100}, {100, 0}, {0, -100}, {-100, 0}};
  for (int i = 0; i < 4; ++i) {
    for (int end = 0; end < 2; ++end) {
      const polytube_ring_vertex& v = t.vertices[2 * i + end];
      EXPECT_EQ(v.x, end == 0 ? 0 : 200) << i;
      EXPECT_EQ(v.y, yz[i][0]) << i;
      EXPECT_EQ(v.z, yz[i][1]) << i;
      EXPECT_EQ(v.colour, 0xFF336699u);
      // 2 m at 0.5 a metre: v from 0 to 1.0.
      EXPECT_EQ(v.v, end == 0 ? 0 : 1024);
    }
  }
  EXPECT_FLOAT_EQ(t.builder.last_v, 1.0f);
  EXPECT_FLOAT_EQ(t.builder.last_binormal[2], 1.0f);
  EXPECT_FLOAT_EQ(t.builder.last_normal[1], 1.0f);
}

TEST(polytube_rings, UWordsRunAroundTheProfileFromZeroTo1024) {
  constexpr float five[5][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}};
  tube t(five, 5);
  t.add(0.0f, 0.0f, 0.0f);
  t.add(0.0f, 0.0f, 3.0f, up_y);
  ASSERT_EQ(t.vertex_count(), 10u);
  const uint16_t u[5] = {0, 256, 512, 768, 1024};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.vertices[2 * i].u, u[i]);
    EXPECT_EQ(t.vertices[2 * i + 1].u, u[i]);
    EXPECT_EQ(t.vertices[2 * i + 1].v, 1536);  // 3 m at 0.5 a metre
  }
}

TEST(polytube_rings, ThreePointsMakeTwoSegmentsJoinedByADegenerateStrip) {
  tube t(circle, 4);
  t.add(0.0f, 0.0f, 0.0f);
  t.add(1.0f, 0.0f, 0.0f);
  t.add(2.0f, 0.5f, 0.0f);
  EXPECT_EQ(t.vertex_count(), 16u);
  EXPECT_EQ(t.output.vertex_count, 16u);
  ASSERT_EQ(t.index_count(), 18u);
  const std::vector<uint16_t> want = {0, 1, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(std::vector<uint16_t>(t.indices.begin(), t.indices.begin() + 18), want);
}

TEST(polytube_rings, AZeroLengthSegmentChangesNothingAndTheNextSegmentBuildsTheFrame) {
  tube plain(circle, 4);
  plain.add(1.0f, 2.0f, 3.0f);
  plain.add(3.0f, 2.0f, 3.0f);

  tube repeated(circle, 4);
  repeated.add(1.0f, 2.0f, 3.0f);
  const polytube_ring_builder before = repeated.builder;
  const polytube_output output_before = repeated.output;
  repeated.add(1.0f, 2.0f, 3.0f);  // on the last point
  EXPECT_EQ(repeated.vertex_count(), 0u);
  EXPECT_EQ(repeated.index_count(), 0u);
  EXPECT_EQ(repeated.output.vertex_count, output_before.vertex_count);
  EXPECT_EQ(std::memcmp(repeated.builder.last_normal, before.last_normal, sizeof before.last_normal), 0);
  EXPECT_EQ(std::memcmp(repeated.builder.last_point, before.last_point, sizeof before.last_point), 0);
  EXPECT_FALSE(repeated.builder.frame_built);
  // The point count is 2 now; the first real segment still builds its frame
  // from the up hint, as the line without the repeat did.
  repeated.add(3.0f, 2.0f, 3.0f);
  ASSERT_EQ(repeated.vertex_count(), plain.vertex_count());
  EXPECT_EQ(std::memcmp(repeated.vertices.data(), plain.vertices.data(),
                        plain.vertex_count() * sizeof(polytube_ring_vertex)),
            0);
}

TEST(polytube_rings, PositionsPastSixteenBitsKeepTheLowBitsOfTheInt32) {
  tube t(circle, 4);
  t.add(400.0f, 0.0f, 0.0f);
  t.add(402.0f, 0.0f, 0.0f);
  ASSERT_EQ(t.vertex_count(), 8u);
  // 40,000 cm and 40,200 cm wrap to their low 16 bits.
  EXPECT_EQ(t.vertices[0].x, static_cast<int16_t>(40000 - 65536));
  EXPECT_EQ(t.vertices[1].x, static_cast<int16_t>(40200 - 65536));
}

}  // namespace
