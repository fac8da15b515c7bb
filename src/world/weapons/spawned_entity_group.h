// The entities a weapon spawned for its owner (thrown pieces, shells), kept
// by handle so that they can all go at once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

struct spawned_entity_group {
  explicit spawned_entity_group(uint32_t owner_word);

  void add(uint32_t handle);
  // Under the lock, takes every handle from the front and destroys each live
  // entity through the world; the vector's storage is freed.
  void destroy_all();

  recursive_lock lock;
  uint32_t owner;
  std::vector<uint32_t> handles;
};
