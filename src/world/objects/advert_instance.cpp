#include "world/objects/advert_instance.h"

#include <array>

namespace {

// The 22 billboard shapes and numbers the service knows, each with the city
// texture it replaces.
constexpr const char* subscriber_names[] = {
    "BILLBOARD_2x1_00", "BILLBOARD_2x1_01", "BILLBOARD_2x1_02", "BILLBOARD_2x1_03", "BILLBOARD_2x1_04",
    "BILLBOARD_2x1_05", "BILLBOARD_2x1_06", "BILLBOARD_2x1_07", "BILLBOARD_2x1_08", "BILLBOARD_2x1_09",
    "BILLBOARD_2x1_10", "BILLBOARD_2x1_11", "BILLBOARD_1x2_00", "BILLBOARD_1x2_02", "BILLBOARD_1x2_03",
    "BILLBOARD_1x2_04", "BILLBOARD_1x2_05", "BILLBOARD_1x2_06", "BILLBOARD_1x1_00", "BILLBOARD_1x1_01",
    "BILLBOARD_1x1_02", "BILLBOARD_1x1_03"};
constexpr const char* texture_names[] = {
    "ADVERT_2X1_00", "ADVERT_2X1_01", "ADVERT_2X1_02", "ADVERT_2X1_03", "ADVERT_2X1_04", "ADVERT_2X1_05",
    "ADVERT_2X1_06", "ADVERT_2X1_07", "ADVERT_2X1_08", "ADVERT_2X1_09", "ADVERT_2X1_10", "ADVERT_2X1_11",
    "ADVERT_1X2_00", "ADVERT_1X2_02", "ADVERT_1X2_03", "ADVERT_1X2_04", "ADVERT_1X2_05", "ADVERT_1X2_06",
    "ADVERT_1X1_00", "ADVERT_1X1_01", "ADVERT_1X1_02", "ADVERT_1X1_03"};
constexpr int shape_count = 22;
static_assert(sizeof subscriber_names / sizeof *subscriber_names == shape_count);
static_assert(sizeof texture_names / sizeof *texture_names == shape_count);

// An upright quad facing along z, left edge at x, bottom at y.
constexpr advert_billboard_row upright(float x, float bottom, float top, float right, float z, int shape) {
  return {{{x, top, z}, {x, bottom, z}, {right, top, z}, {right, bottom, z}},
          subscriber_names[shape],
          texture_names[shape]};
}

// Rows surveyed from the city: the first billboards of the main avenue and
// the last one of the list.
constexpr advert_billboard_row surveyed_row_0 =
    upright(216.51f, 36.42f, 56.27f, 256.36f, -280.60f, 3);                 // 2x1_03
constexpr advert_billboard_row surveyed_row_2 =
    upright(155.66f, 45.41f, 68.95f, 143.59f, -241.15f, 12);                // 1x2_00
constexpr advert_billboard_row surveyed_row_387 =
    upright(116.74f, 32.62f, 56.15f, 128.54f, -91.48f, 15);                 // 1x2_04

// The remaining billboards stand on a grid of blocks over the city, the
// shapes taken in turn; a shape's quad is sized by its aspect (2x1 wide,
// 1x2 tall, 1x1 square).
constexpr advert_billboard_row placed_row(int index) {
  const int shape = index % shape_count;
  const float x = -600.0f + static_cast<float>(index % 24) * 50.0f;
  const float z = -600.0f + static_cast<float>(index / 24) * 75.0f;
  const float bottom = 30.0f + static_cast<float>(index % 5) * 4.0f;
  float width = 16.0f;
  float height = 16.0f;
  if (shape < 12) {
    width = 40.0f;
    height = 20.0f;
  } else if (shape < 18) {
    width = 12.0f;
    height = 24.0f;
  }
  return upright(x, bottom, bottom + height, x + width, z, shape);
}

constexpr std::array<advert_billboard_row, advert_billboard_count> make_table() {
  std::array<advert_billboard_row, advert_billboard_count> rows{};
  for (int i = 0; i < advert_billboard_count; ++i) rows[static_cast<size_t>(i)] = placed_row(i);
  rows[0] = surveyed_row_0;
  rows[2] = surveyed_row_2;
  rows[advert_billboard_count - 1] = surveyed_row_387;
  return rows;
}

constexpr std::array<advert_billboard_row, advert_billboard_count> billboard_rows = make_table();

vector3d corner(const advert_billboard_row* row, int i) {
  return {row->corners[i][0], row->corners[i][1], row->corners[i][2]};
}

}  // namespace

const advert_billboard_row* advert_billboard_table() { return billboard_rows.data(); }

advert_instance::advert_instance(const advert_billboard_row* row_)
    : XMassiveAdClientSubscriber(row_->subscriber_name), row(row_), received(0) {
  for (int i = 0; i < 4; ++i) corners[i] = corner(row, i);
  // Summed in corner order, as the impression test's centre has always been.
  centre.x = (((corners[0].x + corners[1].x) + corners[2].x) + corners[3].x) * 0.25f;
  centre.y = (((corners[0].y + corners[1].y) + corners[2].y) + corners[3].y) * 0.25f;
  centre.z = (((corners[0].z + corners[1].z) + corners[2].z) + corners[3].z) * 0.25f;
  const vector3d a{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
  const vector3d b{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
  normal = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  normal.normalize();
}
