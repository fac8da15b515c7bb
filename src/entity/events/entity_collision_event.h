// The event the collision code raises on entities that asked for
// "COLLIDE_ENTITY": the other entity and the two contact vectors.
#pragma once

#include "core/math/vector3d.h"
#include "entity/events/event.h"

// Built on the collision code's stack and filled just before it is raised.
class entity_collision_event : public event {
 public:
  entity_collision_event();
  explicit entity_collision_event(mash_in_place_t tag) : event(tag) {}

  void set(uint32_t other, const vector3d& first, const vector3d& second);

  uint32_t get_class_hash() const override;
  bool derives_from(uint32_t class_hash) const override;
  uint32_t get_size() const override { return sizeof(entity_collision_event); }

  static constexpr const char* mash_class_name = "entity_collision_event";
  static constexpr uint32_t mash_class_hash = mash_name_hash("entity_collision_event");
  using mash_base_class = event;
  static entity_pool pool;              // "entity_collision_event": 32 per block, grows
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  uint32_t other_handle;
  vector3d first_contact;
  vector3d second_contact;
};
static_assert(sizeof(entity_collision_event) == 44);
