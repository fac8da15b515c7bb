#pragma once
// The wanted list's priorities along a district's chain of required packs:
// the district's own stream item, then the pack it requires, and so on, each
// a little nearer (higher priority) than the one before, so that a parent is
// always wanted before the children that need it.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "resources/packs/streaming/pack_stream_registry.h"

// The map of the wanted list being built: each item once, at its place in
// the list.
struct stream_priority_map {
  std::vector<pack_stream_pair>* list = nullptr;
  std::unordered_map<pack_stream_node*, size_t> at;

  // Enters the item with the priority, or keeps the smaller of its value and it.
  void offer(pack_stream_node* item, float priority);
};

// Enters `first` with p and every item it requires, p falling by
// district_parent_lead per step. The walk stops at an item it has already
// entered on this chain (a chain that loops would otherwise lower its own
// head) and after `limit` items.
void region_priority_chain(stream_priority_map& map, pack_stream_node* first, float p, uint32_t limit);
