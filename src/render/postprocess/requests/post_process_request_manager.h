#pragma once
// The requests of post-process effects: per filter kind a channel of ten
// requests, each with a strength, the entity it follows (or none) and the
// value and point it is measured by. The channels are the post-process
// mixer's parameters (post_process_mixer.h), so the chain's tuning reads
// what the effects ask; a request's strength is its weight there.

#include <cstdint>

#include "entity/handles/entity_handle.h"

class post_process_request_manager {
 public:
  // The handle (a counter of the kind that skips 0), or 0 when ten requests
  // of the kind are active or there is no such kind.
  uint32_t add(uint32_t kind, float strength, entity_handle owner, float value, const float position[4]);
  // An unknown handle changes nothing.
  void set_strength(uint32_t kind, uint32_t handle, float strength);
  // The request leaves its channel; an unknown handle changes nothing.
  void remove(uint32_t kind, uint32_t handle);
  // The kind's active requests.
  uint32_t active_count(uint32_t kind) const;

  // The one manager, made on first use.
  static post_process_request_manager& instance();
};
