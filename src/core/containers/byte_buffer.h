#pragma once
// A growable run of bytes: data, size and capacity.

#include <cstdint>

struct byte_buffer {
  uint8_t* data;
  uint32_t size;
  uint32_t capacity;
};

// Size n; past the capacity a block of exactly n bytes from the default
// heap replaces the data (the old bytes copied, the rest zeroed). False,
// the buffer as it was, when the heap has no room.
bool byte_buffer_resize(byte_buffer& buffer, uint32_t n);
// Frees the data and empties the buffer.
void byte_buffer_release(byte_buffer& buffer);
