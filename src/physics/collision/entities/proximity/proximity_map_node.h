#pragma once
// The proximity map node (kind 1): a square grid of N x N cells over the
// x-z plane of a box, each cell the offset of one node (a list) from the map.
// Rows are 2^s entries apart (s = log2 N), so N is a power of two; the
// polygon and wedge walks rasterise into a 32 x 32 mask, so maps walked that
// way have N <= 32.
//
// Node layout (byte offsets): 0 kind word (1), 4 a word that maps built at
// run time set to 1, 8 the cell table's offset from the node, 12 min, 24 max,
// 36 size, 48 cell size, 60 1 / size, 72 clamp limit (size - half a cell),
// each 3 x f32; 84 N (i32), 88 the row shift s, 92 1 once set up. Maps built
// at run time carry their pools and counts after these 96 bytes.

#include <cstdint>

struct proximity_map {
  uint32_t kind;
  uint32_t runtime;
  uint32_t cells_offset;
  float min[3];
  float max[3];
  float size[3];
  float cell_size[3];
  float inverse_size[3];
  float limit[3];
  int32_t n;
  uint32_t shift;
  uint32_t ready;
};
static_assert(sizeof(proximity_map) == 96);

inline constexpr uint32_t proximity_map_kind = 1;
inline constexpr uint32_t proximity_map_walk_max_n = 32;

