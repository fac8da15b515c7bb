#pragma once
// The health ring a damaged entity shows around itself belongs to the user
// interface, which lies above the interfaces: the damage interface's frame
// hands the owner and its hit points to the ring through this table, and
// the interface installs the answer. The frame runs as a job, so the answer
// may run on a worker thread: it touches only the owner's own ring.
//
// The default answers as a game without the interface: no ring.

#include <cstdint>

#include "core/base/service_table.h"

class entity_base;

struct damage_health_ring_services {
  // Current hit points and their lower and upper bounds.
  void (*update)(entity_base* owner, int32_t current, int32_t low, int32_t high);
};
extern service_table<damage_health_ring_services> damage_health_ring;
