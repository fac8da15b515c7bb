/*
 * Gives a script instance a handle by linking it both ways with a pooled object: the instance's
 * handle_object points to the shadow, and the shadow points back. Lookups by handle go through the
 * entity handle table to the shadow and from there to the instance.
 */
#include "script/script_instance_shadow.h"

#include "entity/handles/entity_handle.h"
#include "script/vm/instances/script_instance.h"

entity_pool script_instance_shadow::pool("script_instance_shadow", sizeof(script_instance_shadow), 32, true);

void* script_instance_shadow::operator new(std::size_t) noexcept { return pool.take(); }
void script_instance_shadow::operator delete(void* memory) {
  if (memory) pool.give_back(memory);
}

script_instance_shadow* script_instance_ensure_shadow(script_instance* instance) {
  if (instance == nullptr) return nullptr;
  if (instance->handle_object) return static_cast<script_instance_shadow*>(instance->handle_object);
  // When the pool has no element this yields null, which is stored, so the next call tries again.
  auto* shadow = new script_instance_shadow(instance);
  instance->handle_object = shadow;
  return shadow;
}

uint32_t script_instance_get_handle(script_instance* instance) {
  script_instance_shadow* shadow = script_instance_ensure_shadow(instance);
  return shadow ? shadow->handle : 0;
}

script_instance* script_instance_from_handle(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  // A handle may name another kind of object, such as the script controller, so the kind is
  // checked before the cast.
  if (object == nullptr || !object->is_script_instance_shadow()) return nullptr;
  return static_cast<script_instance_shadow*>(object)->instance;
}

void script_instance_drop_shadow(script_instance* instance) {
  if (instance == nullptr || instance->handle_object == nullptr) return;
  delete static_cast<script_instance_shadow*>(instance->handle_object);
  instance->handle_object = nullptr;
}
