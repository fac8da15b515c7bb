#pragma once
// Two small record operations of the world objects: clearing a record kept
// in static storage, and storing a record's payload of twelve floats (an
// axis block and a position) into the object it is for.

#include <cstring>
#include <type_traits>

// Zeroes the whole record and answers it. TODO(world): which process-wide
// record a start-up initialiser clears with it is not known; nothing calls
// it.
template <class T>
T* static_record_clear(T* record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(record), 0, sizeof(T));
  return record;
}

// A destination and the twelve floats that go to it.
struct payload_record {
  float* target;
  float payload[12];
};
static_assert(sizeof(void*) != 4 || sizeof(payload_record) == 52);

// Copies the payload to the target. TODO(world): which world object hands
// such records on is not known; nothing calls it.
void payload_store(const payload_record& record);
