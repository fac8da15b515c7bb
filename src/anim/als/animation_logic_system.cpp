#include "anim/als/animation_logic_system.h"

#include "entity/actor/actor.h"

namespace als {

animation_logic_system::animation_logic_system() { als_variable_cache_clear(&cache); }

animation_logic_system::~animation_logic_system() = default;

state_machine* animation_logic_system::get_layer_state_machine(uint32_t layer_id) const {
  if (base && base->get_layer_id() == layer_id) return base;
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i] && layers[i]->get_layer_id() == layer_id) return layers[i];
  return nullptr;
}

void animation_logic_system::set_suspended(bool on) {
  if (suspended && !on) resumed = 1;
  suspended = on ? 1 : 0;
  if (controller_handle && controller_handle->controller) controller_handle->set_update_disabled(suspended);
}

bool animation_logic_system::add_layer(layer_state_machine* machine) {
  if (!machine || layer_count >= als_max_layer_machines) return false;
  layers[layer_count++] = machine;
  return true;
}

void animation_logic_system::update_machines() {
  als_variable_cache_clear(&cache);
  if (base) base->update(this);
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i]) layers[i]->update(this);
  if (base) base->latch(this);
  for (uint32_t i = 0; i < layer_count; ++i)
    if (layers[i]) layers[i]->latch(this);
}

}  // namespace als
