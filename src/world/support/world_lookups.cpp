/*
 * Answers two small queries over pointer arrays: a linear scan for the member closest to a point,
 * and a count of the pointers between two ends. Neither keeps state or changes its array.
 */
#include "world/support/world_lookups.h"

#include "entity/model/entity_base.h"

entity_base* find_nearest_member(const member_array& array, const vector3d& point) {
  // A damaged count must not walk past the 40 slots.
  const uint32_t n = array.count < member_array::capacity ? array.count : member_array::capacity;
  // Starts at the largest finite float, so the first member at a smaller squared distance takes
  // over.
  float best = 3.4028235e38f;
  entity_base* nearest = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    entity_base* m = array.members[i];
    if (m == nullptr) continue;
    vector3d at(0, 0, 0);
    m->get_abs_position(at);
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    const float dz = at.z - point.z;
    const float xx = dx * dx;
    const float yy = dy * dy;
    const float zz = dz * dz;
    float d = xx + yy;
    d = d + zz;
    if (d < best) {
      best = d;
      nearest = m;
    }
  }
  return nearest;
}

int32_t region_entry_count(void* const* begin, void* const* end) {
  if (begin == nullptr || end < begin) return 0;
  return static_cast<int32_t>(end - begin);
}
