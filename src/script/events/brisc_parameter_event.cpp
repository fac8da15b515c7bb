/*
 * Builds an event around a raw block of bytes, copied into a fixed 64-byte blob so that the
 * caller's memory is not needed afterwards, and takes its storage from a pool of its own.
 */
#include "script/events/brisc_parameter_event.h"

#include <cstring>

#include "core/debug/debug.h"

entity_pool brisc_parameter_event::pool("brisc_parameter_event", sizeof(brisc_parameter_event), 32, true);

brisc_parameter_event::brisc_parameter_event(uint32_t event_name, const void* block, uint32_t bytes)
    : event(string_hash(event_name), false), blob_size(0) {
  // Clearing the count first lets the clamp, the copy and the zeroing below run without another
  // null check.
  if (block == nullptr) bytes = 0;
  if (bytes > blob_capacity) {
    debug_printf("script event 0x%08x: a parameter block of %u bytes is cut to %u\n", event_name, bytes,
                 blob_capacity);
    bytes = blob_capacity;
  }
  if (bytes > 0) std::memcpy(blob, block, bytes);
  // What the block leaves of the blob is zero rather than the pool's leftovers.
  std::memset(blob + bytes, 0, blob_capacity - bytes);
  blob_size = bytes;
}

// Being noexcept, it may return null: the new expression then skips the constructor and yields
// null, which raisers test for.
void* brisc_parameter_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void brisc_parameter_event::operator delete(void* memory, std::size_t size) {
  event_pool_give_back(pool, memory, size);
}
