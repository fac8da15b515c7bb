/*
 * Resizes and frees a byte buffer, touching the heap only when the size asked for passes the
 * capacity.
 */
#include "core/containers/byte_buffer.h"

#include <cstring>

#include "core/memory/heap.h"

bool byte_buffer_resize(byte_buffer& buffer, uint32_t n) {
  if (n > buffer.capacity) {
    auto* block = static_cast<uint8_t*>(heap_alloc(n));
    // Nothing in the buffer has changed yet, so a failed growth keeps the old data usable.
    if (block == nullptr) return false;
    const uint32_t kept = buffer.data != nullptr ? buffer.size : 0;
    if (kept != 0) std::memcpy(block, buffer.data, kept);
    // Growing from 3 bytes to 6 copies 3 and zeroes 3.
    std::memset(block + kept, 0, n - kept);
    if (buffer.data != nullptr) heap_free(buffer.data);
    buffer.data = block;
    buffer.capacity = n;
  }
  buffer.size = n;
  return true;
}

void byte_buffer_release(byte_buffer& buffer) {
  if (buffer.data != nullptr) heap_free(buffer.data);
  buffer = byte_buffer{nullptr, 0, 0};
}
