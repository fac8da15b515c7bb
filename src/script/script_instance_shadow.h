#pragma once
// The handle of a script instance: a small keld_base made the first time
// something needs to name the instance by handle (to raise an event at it,
// to attach or clear callbacks on it, to keep it by handle in code). It goes
// with its instance (the game's instance-destroyed hook deletes it), so a
// destroyed instance's handle no longer resolves and every later use of it
// does nothing.

#include <cstddef>
#include <cstdint>

#include "entity/model/entity_pool.h"
#include "entity/model/keld_base.h"

class script_instance;

class script_instance_shadow : public keld_base {
  MASH_CLASS_GLUE(script_instance_shadow, "script_instance_shadow", keld_base)

 public:
  explicit script_instance_shadow(script_instance* owner) : keld_base(), instance(owner) {}
  explicit script_instance_shadow(mash_in_place_t tag) : keld_base(tag) {}

  bool is_script_instance_shadow() const override { return true; }

  // "script_instance_shadow": 32 a block, grown a block at a time, locked.
  static entity_pool pool;
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory);
  static void operator delete(void*, void*) noexcept {}

  script_instance* instance;
};
static_assert(sizeof(script_instance_shadow) == 12);

// The instance's shadow, made when it has none; null for a null instance or
// when none can be made. Takes no lock beyond the pool's: the test for a
// shadow and the store of a new one are two steps, so callers that may race
// on one instance hold its lock.
script_instance_shadow* script_instance_ensure_shadow(script_instance* instance);
// The shadow's handle (the shadow made when missing); 0 for a null instance
// or when no shadow or handle can be had.
uint32_t script_instance_get_handle(script_instance* instance);
// The instance a handle names while its shadow lives; null for a stale
// handle, 0, or a handle of anything but a shadow.
script_instance* script_instance_from_handle(uint32_t handle);
// Deletes the instance's shadow, if it has one: its handle goes stale and
// its element returns to the pool. The game's instance-destroyed hook.
void script_instance_drop_shadow(script_instance* instance);
