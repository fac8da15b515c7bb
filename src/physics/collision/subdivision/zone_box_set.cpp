/*
 * Keeps copies of box leaves, each tagged with a zone, and finds the one of the zone in force that
 * holds a point. A lookup tries the cached box before scanning. The cache points into the vector,
 * so add and clear both drop it.
 */
#include "physics/collision/subdivision/zone_box_set.h"

#include <cstring>

#include "core/debug/debug.h"

bool zone_box_set::add(const void* leaf_node, uint16_t zone_id) {
  const uint32_t bytes = leaf_node != nullptr ? leaf_node_box_bytes(leaf_node_kind(leaf_node)) : 0;
  if (bytes == 0) {
    debug_printf("zone_box_set: a zone box that is not a box leaf is ignored\n");
    return false;
  }
  zone_box box{};
  // Only the bytes of this kind are copied; the rest of the buffer stays zero.
  std::memcpy(box.leaf, leaf_node, bytes);
  box.zone_id = zone_id;
  boxes.push_back(box);
  cached = nullptr;
  return true;
}

void zone_box_set::clear() {
  boxes.clear();
  cached = nullptr;
}

namespace {

bool box_serves(const zone_box& box, uint32_t zone, const vector3d& point) {
  return box.zone_id == zone && leaf_node_contains_point(box.leaf, point);
}

}  // namespace

const zone_box* zone_box_find(zone_box_set* set, const vector3d& point) {
  if (set == nullptr || set->current_zone == zone_box_set::no_zone || set->boxes.empty()) return nullptr;
  // The zone is tested again because current_zone can change without the cache being dropped.
  if (set->cached != nullptr && box_serves(*set->cached, set->current_zone, point)) return set->cached;
  for (const zone_box& box : set->boxes) {
    if (box_serves(box, set->current_zone, point)) {
      set->cached = &box;
      return &box;
    }
  }
  return nullptr;
}

bool zone_box_point_allowed(zone_box_set* set, const vector3d& point) {
  // A find returns null in these cases too, so they are told apart here first.
  if (set == nullptr || set->current_zone == zone_box_set::no_zone || set->boxes.empty()) return true;
  return zone_box_find(set, point) != nullptr;
}
