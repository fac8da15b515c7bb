/*
 * Follows a chain of required packs and enters each in the wanted list, where a smaller priority
 * means nearer: 40 for the first gives 39.99 for its parent.
 */
#include "world/streaming/region_priority_chain.h"

#include <algorithm>

#include "world/streaming/district_streaming.h"

void stream_priority_map::offer(pack_stream_node* item, float priority) {
  // The size is taken before the push, so it is the index the new item will get; an item already
  // present keeps its old index.
  auto [it, added] = at.emplace(item, list->size());
  if (added)
    list->push_back({item, priority});
  else if (priority < (*list)[it->second].priority)
    (*list)[it->second].priority = priority;
}

void region_priority_chain(stream_priority_map& map, pack_stream_node* first, float p, uint32_t limit) {
  // Chains are a few items long: a look along the ones seen is enough.
  constexpr uint32_t kept_inline = 16;
  pack_stream_node* seen[kept_inline];
  std::vector<pack_stream_node*> seen_more;
  uint32_t steps = 0;
  auto entered = [&](pack_stream_node* item) {
    const uint32_t n = std::min(steps, kept_inline);
    return std::find(seen, seen + n, item) != seen + n ||
           std::find(seen_more.begin(), seen_more.end(), item) != seen_more.end();
  };
  for (pack_stream_node* item = first; item != nullptr && steps < limit; item = item->required, ++steps) {
    // Checked before the offer, so a loop cannot lower an item it has passed.
    if (entered(item)) break;
    if (steps < kept_inline)
      seen[steps] = item;
    else
      seen_more.push_back(item);
    map.offer(item, p);
    p -= district_parent_lead;
  }
}
