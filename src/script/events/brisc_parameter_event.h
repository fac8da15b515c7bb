#pragma once
// An event a script raises with parameters of its own making: the name the
// script gave, then up to 64 bytes of its argument values in argument order
// (4-byte slots, a vector3d as three), which a script callback on the event
// receives as its arguments. Objects come from their own pool and live only
// for the raise that carries them.

#include <cstddef>
#include <cstdint>

#include "entity/events/event.h"

class brisc_parameter_event : public event {
  MASH_CLASS_GLUE(brisc_parameter_event, "brisc_parameter_event", event)

 public:
  static constexpr uint32_t blob_capacity = 64;

  explicit brisc_parameter_event(mash_in_place_t tag) : event(tag) {}
  // Copies the block; one longer than the blob is cut to its capacity, with
  // a report, and never read past `bytes`. A null block copies nothing.
  brisc_parameter_event(uint32_t event_name, const void* block, uint32_t bytes);

  static entity_pool pool;  // "brisc_parameter_event": 32 per block, grows
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  uint32_t blob_size;  // bytes of the blob in use
  uint8_t blob[blob_capacity];
};
static_assert(sizeof(brisc_parameter_event) == 84);
static_assert(offsetof(brisc_parameter_event, blob_size) == 16);
static_assert(offsetof(brisc_parameter_event, blob) == 20);
