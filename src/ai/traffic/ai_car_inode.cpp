/*
 * Looks up a core's car module, checking its class before the cast, and resolves the stored car
 * handle afresh on each call.
 */
#include "ai/traffic/ai_car_inode.h"

#include "ai/core/ai_core.h"
#include "entity/model/entity_base.h"

entity_base* ai_car_inode::get_car_entity() const { return car != 0 ? entity_base_from_handle(car) : nullptr; }

ai_car_inode* ai_car_of(const ai_core* core) {
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(ai_car_inode::module_kind);
  return m != nullptr && m->is_a(ai_car_inode::mash_class_hash) ? static_cast<ai_car_inode*>(m) : nullptr;
}
