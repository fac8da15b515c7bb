/*
 * Keeps a process-wide list of walkable type hashes behind a reader-writer lock: setting replaces
 * it whole, and lookups scan it linearly under a shared lock.
 */
#include "ai/pathfinding/pathfinder_walkable.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// Read by query threads, written when the pathfinding world loads.
std::shared_mutex walkable_types_lock;
std::vector<uint32_t>& walkable_types() {
  static std::vector<uint32_t>* types = new std::vector<uint32_t>();
  return *types;
}

}  // namespace

void pathfinder_set_walkable_types(const uint32_t* type_hashes, uint32_t count) {
  std::unique_lock guard(walkable_types_lock);
  // A null pointer empties the list whatever the count, since assign then gets an empty range.
  if (type_hashes == nullptr) count = 0;
  walkable_types().assign(type_hashes, type_hashes + count);
}

bool pathfinder_is_walkable_type(uint32_t type_hash) {
  std::shared_lock guard(walkable_types_lock);
  const std::vector<uint32_t>& types = walkable_types();
  return std::find(types.begin(), types.end(), type_hash) != types.end();
}
