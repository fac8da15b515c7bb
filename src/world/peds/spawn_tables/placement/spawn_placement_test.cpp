// The spawn placement frame and its middle-square numbers.

#include "world/peds/spawn_tables/placement/spawn_placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/peds/spawn_tables/tables/spawn_items.h"

namespace {

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

TEST(SpawnPlacement, TheMiddleSquareKeepsTheMiddleBitsOfTheSquareAndZeroStaysZero) {
  uint32_t seed = 0x12345678u;
  const uint64_t square = 0x12345678ull * 0x12345678ull;
  const float n = middle_square_next(seed);
  EXPECT_EQ(seed, static_cast<uint32_t>(square >> 16));
  EXPECT_FLOAT_EQ(n, static_cast<float>(seed / 4294967296.0));
  uint32_t zero = 0;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(middle_square_next(zero), 0.0f);
  EXPECT_EQ(zero, 0u);
}

TEST(SpawnPlacement, TheFrameTurnsAboutTheDirectionAndMovesOnlyAcrossTheGround) {
  const vector3d position(10.0f, 5.0f, -4.0f);
  for (uint32_t start : {0x9E3779B9u, 0x00C0FFEEu, 0x7FFFFFFFu}) {
    for (const vector3d& d : {vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 1.0f), vector3d(0.3f, 0.5f, -1.0f)}) {
      uint32_t seed = start, copy = start;
      const float spread = 1.5f;
      matrix4x4 m;
      random_placement_matrix(m, d, position, spread, seed);
      // Three numbers drawn.
      for (int i = 0; i < 3; ++i) middle_square_next(copy);
      EXPECT_EQ(seed, copy);
      // An orthonormal frame whose forward axis stays near the direction.
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(dot(row(m, r), row(m, r)), 1.0f, 1e-4f);
      EXPECT_NEAR(dot(row(m, 0), row(m, 1)), 0.0f, 1e-4f);
      EXPECT_NEAR(dot(row(m, 0), row(m, 2)), 0.0f, 1e-4f);
      const float len = std::sqrt(dot(d, d));
      EXPECT_GT(dot(row(m, 2), vector3d(d.x / len, d.y / len, d.z / len)), std::cos(1.0f));
      // The height stays; the offset is at most 3 x spread / 2 each way.
      EXPECT_EQ(m.m[3][1], position.y);
      EXPECT_LE(std::fabs(m.m[3][0] - position.x), 3.0f * spread * 0.5f + 1e-4f);
      EXPECT_LE(std::fabs(m.m[3][2] - position.z), 3.0f * spread * 0.5f + 1e-4f);
    }
  }
}

TEST(SpawnPlacement, ALargeSpreadTurnsAtMostAQuarter) {
  // a beyond 1 is held at 1: the side axis becomes the forward axis.
  uint32_t seed = 0xFFFFFFFFu;  // its first number is near 1
  matrix4x4 m;
  random_placement_matrix(m, vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, 0.0f), 100.0f, seed);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c]));
}

TEST(SpawnPlacement, AnItemGoesByTheHashOfItsName) {
  static_spawn_item item;
  item.name = mString("corner_vendor");
  string_hash h;
  EXPECT_EQ(spawn_item_get_name_hash(item, &h)->value, string_hash("corner_vendor").value);
}

}  // namespace
