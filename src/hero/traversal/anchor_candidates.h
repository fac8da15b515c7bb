#pragma once
// The candidate list every anchor search fills: points from nearby static
// geometry and from placed anchor entities (markers and line anchors, alone
// or as members of a conglomerate or its clone), each with a score (lower is
// better) and a weight the hero's rating supplies. The list is a fixed array
// in scratch memory; it never allocates, and a crowded area is kept in bounds
// by cutting the list to its best half before it overflows. An optional
// occupancy grid lets at most one point per cell in.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

// One candidate (52 bytes).
struct anchor_candidate {
  vector3d point;
  vector3d normal;        // world up for anchor entities, the surface normal for geometry points
  vector3d second_point;  // equal to point in every caller
  float score;            // squared distance measure; smaller is better
  float weight;           // 1.0 unless the rater's player interface supplies one
  entity_base* entity;    // the anchor marker or line anchor; null for geometry
  entity_base* owner;     // the conglomerate clone whose transform placed the anchor, or null

  // What the list ranks by.
  float cost() const { return score * weight; }
};
static_assert(sizeof(anchor_candidate) == 52 || sizeof(void*) != 4);

// A 32 x 32 x 32 bit grid over a box: one candidate per cell.
struct anchor_occupancy_grid {
  static constexpr uint32_t cells = 32;

  vector3d min;
  vector3d max;
  uint32_t bits[cells * cells * cells / 32];

  // Clears every cell and sets the box.
  void init(const vector3d& min_corner, const vector3d& max_corner);
  // Marks the point's cell (floor((p - min) x 32 / (max - min)), clamped to
  // 0..31 on each axis); true when it was already marked.
  bool mark(const vector3d& point);
};

class anchor_candidate_list {
 public:
  static constexpr uint32_t capacity = 100;
  static constexpr uint32_t trim_at = 99;   // a list this full is cut before the next insertion
  static constexpr uint32_t trim_to = 50;

  // Zero vectors, score 0, weight 1.0, no entity or owner, count 0.
  anchor_candidate_list();

  // Offers one point: dropped when the grid (if any) already holds its cell;
  // rated through the rater (null: weight 1.0); a list of 99 or more is
  // first sorted by cost and cut to its 50 best; then appended.
  void add_candidate(anchor_occupancy_grid* grid, const vector3d& point, const vector3d& normal,
                     const vector3d& second_point, float score, entity_base* entity, entity_base* owner,
                     entity_base* rater);
  // Sorts the candidates in use by cost, ascending (ties in any order).
  void sort_by_cost();

  uint32_t size() const { return count; }
  const anchor_candidate& operator[](uint32_t i) const { return records[i]; }
  anchor_candidate& operator[](uint32_t i) { return records[i]; }

  anchor_candidate records[capacity];
  uint32_t count;
};

// The weight the rater gives a point: its player interface's anchor score
// factor (the hero's answers 1.0 for every point); 1.0 without a rater or
// without a player interface.
float anchor_candidate_rating(entity_base* rater, const vector3d& point, const vector3d& normal, float score);

// The parameter of the point of segment a-b closest to p, clamped to [0, 1];
// 0 for a segment whose squared length is below 1e-4.
float segment_closest_param(const vector3d& a, const vector3d& b, const vector3d& p);
