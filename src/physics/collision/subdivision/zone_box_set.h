#pragma once
// The boxes of the hero's allowed area: each box belongs to one zone, and
// only the boxes of the zone in force count. The swing anchor finder, the
// wall plant and the player interface ask, per point, for a box of that
// zone holding it; the last box found is kept, since a moving point stays
// in one box for many frames.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "physics/collision/subdivision/box_leaf.h"

struct zone_box {
  alignas(16) uint8_t leaf[box_leaf_max_bytes];  // a box leaf node (box_leaf.h)
  uint16_t zone_id;
};

struct zone_box_set {
  static constexpr uint32_t no_zone = 0xFFFFFFFFu;

  uint32_t current_zone = no_zone;
  std::vector<zone_box> boxes;
  const zone_box* cached = nullptr;

  // Copies a box leaf (its size by its kind) as a box of the zone; false,
  // reported, for a node that is no box. The cached box is dropped, since
  // the vector may move.
  bool add(const void* leaf_node, uint16_t zone_id);
  void clear();
};

// The box of the current zone that holds the point: the cached one when it
// still does, else the first in vector order (which becomes the cached
// one). Null without a zone in force, without boxes, or when none holds the
// point (the cache is then left as it was).
const zone_box* zone_box_find(zone_box_set* set, const vector3d& point);

// The allowed-area test over it: allowed with no zone in force, with no
// boxes, or when a box of the zone holds the point.
bool zone_box_point_allowed(zone_box_set* set, const vector3d& point);
