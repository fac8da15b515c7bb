#pragma once
// What the AI asks of the hero that only the hero's own code can answer: its
// red-versus-black meter (the meter manager is the hero's) and its anchor
// searches. The hero installs the answers at start-up
// (hero/player/hero_queries_link.h); without them there are no meters and
// no poles, as in a game without the hero.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

struct hero_query_services {
  // The hero's red-versus-black meter is below 0; false without meters.
  bool (*alignment_negative)();
  // Appends the handles of the electrical swing objects within the radius
  // of the centre, best first, at most max_count; none without the hero.
  void (*electrical_swing_objects)(const vector3d& centre, float radius, uint32_t max_count,
                                   std::vector<uint32_t>& out);
};
extern service_table<hero_query_services> hero_queries;
