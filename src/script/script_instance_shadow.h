#pragma once
// The handle of a script instance: a small keld_base made the first time
// something needs to name the instance by handle (to raise an event at it,
// to attach callbacks to it, to keep it by handle in code). It goes with its
// instance, so a destroyed instance's handle no longer resolves.
//
// TODO(script): provisional, the least that gives an instance a recipient
// handle for script events; the game's instance-destroyed hook is to call
// script_instance_drop_shadow, and the controller's half of this pair is
// still to come.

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

  static entity_pool pool;  // "script_instance_shadow": 32 per block, grows
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory);
  static void operator delete(void*, void*) noexcept {}

  script_instance* instance;
};
static_assert(sizeof(script_instance_shadow) == 12);

// The instance's shadow, made when it has none; null for a null instance or
// when none can be made. Not atomic: the test and the store are two steps.
script_instance_shadow* script_instance_ensure_shadow(script_instance* instance);
// The shadow's handle (made when missing); 0 for a null instance or when no
// shadow or handle can be had.
uint32_t script_instance_get_handle(script_instance* instance);
// Destroys the instance's shadow, if it has one: its handle goes stale.
void script_instance_drop_shadow(script_instance* instance);
