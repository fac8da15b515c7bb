/*
 * Collects scored points in a fixed array and keeps the cheapest when it fills. A point passes the
 * occupancy grid first, then gets its weight from the rater, and is then appended, after a sort
 * and cut if the list is nearly full. The grid must be given its box by init before its first use.
 */
#include "hero/traversal/anchor_candidates.h"

#include "interfaces/player/player_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

anchor_candidate_list::anchor_candidate_list() : count(0) {
  for (anchor_candidate& c : records)
    c = anchor_candidate{vector3d(0, 0, 0), vector3d(0, 0, 0), vector3d(0, 0, 0), 0.0f, 1.0f, nullptr, nullptr};
}

void anchor_occupancy_grid::init(const vector3d& min_corner, const vector3d& max_corner) {
  min = min_corner;
  max = max_corner;
  std::memset(bits, 0, sizeof(bits));
}

namespace {
uint32_t cell_of(float p, float lo, float hi) {
  const float extent = hi - lo;
  // A flat, inverted or NaN extent would make the division below meaningless, so that axis
  // collapses to cell 0.
  if (!(extent > 0.0f)) return 0;
  const float f = std::floor((p - lo) * static_cast<float>(anchor_occupancy_grid::cells) / extent);
  // NaN and anything below the box go to the first cell.
  if (!(f >= 0.0f)) return 0;
  // Clamping while still a float keeps a huge value from overflowing the cast.
  if (f >= static_cast<float>(anchor_occupancy_grid::cells - 1)) return anchor_occupancy_grid::cells - 1;
  return static_cast<uint32_t>(f);
}
}  // namespace

bool anchor_occupancy_grid::mark(const vector3d& point) {
  // Cell (3, 4, 5) becomes (3 * 32 + 4) * 32 + 5 = 3205, which is bit 5 of word 100.
  const uint32_t i = (cell_of(point.x, min.x, max.x) * cells + cell_of(point.y, min.y, max.y)) * cells +
                     cell_of(point.z, min.z, max.z);
  const uint32_t bit = 1u << (i & 31);
  if ((bits[i >> 5] & bit) != 0) return true;
  bits[i >> 5] |= bit;
  return false;
}

float anchor_candidate_rating(entity_base* rater, const vector3d& point, const vector3d&, float score) {
  if (player_interface* pi = player_interface_of(rater)) return pi->get_anchor_score_factor(point, 0, score);
  return 1.0f;
}

void anchor_candidate_list::sort_by_cost() {
  std::sort(records, records + count,
            [](const anchor_candidate& a, const anchor_candidate& b) { return a.cost() < b.cost(); });
}

void anchor_candidate_list::add_candidate(anchor_occupancy_grid* grid, const vector3d& point, const vector3d& normal,
                                          const vector3d& second_point, float score, entity_base* entity,
                                          entity_base* owner, entity_base* rater) {
  // The cell is marked before any cut, so a point later cut from the list still keeps others out
  // of its cell.
  if (grid != nullptr && grid->mark(point)) return;
  const float weight = rater != nullptr ? anchor_candidate_rating(rater, point, normal, score) : 1.0f;
  if (count >= trim_at) {
    sort_by_cost();
    count = trim_to;
  }
  records[count++] = anchor_candidate{point, normal, second_point, score, weight, entity, owner};
}

float segment_closest_param(const vector3d& a, const vector3d& b, const vector3d& p) {
  const vector3d ab(b.x - a.x, b.y - a.y, b.z - a.z);
  const float len_sq = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  // Also keeps a zero-length segment from dividing by zero.
  if (len_sq < 1e-4f) return 0.0f;
  const float t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / len_sq;
  return std::clamp(t, 0.0f, 1.0f);
}
