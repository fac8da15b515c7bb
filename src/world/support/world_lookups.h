#pragma once
// Small lookups the entity frame and the world renderer share.

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

// A conglomerate's members as its frame update sees them: up to 40 member
// pointers, then how many there are.
struct member_array {
  static constexpr uint32_t capacity = 40;
  entity_base* members[capacity];
  uint32_t count;
};
static_assert(sizeof(member_array) == 164 || sizeof(void*) != 4);

// The member whose position is nearest the point (squared distances in
// float); of equal distances the earlier member stays. Null for an empty
// array. A count past the array's 40 slots is read as 40; null slots are
// passed over.
entity_base* find_nearest_member(const member_array& array, const vector3d& point);

// How many pointers lie between the two ends of a record's pointer array;
// 0 when it has none (a null begin).
int32_t region_entry_count(void* const* begin, void* const* end);
