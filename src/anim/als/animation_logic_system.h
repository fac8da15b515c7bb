// The animation logic system of one actor: its base and layer state
// machines over a shared definition, the computed-variable cache of the
// frame, and its lock.
//
// TODO(anim): creation from the actor's resource key, the frame update and
// the registry come with the logic system's frame pass; until then this
// holds what the machines and rules read.
#pragma once

#include <cstdint>

#include "anim/als/als_definition.h"
#include "anim/als/als_state_machine.h"
#include "anim/jobs/animation_runtime_services.h"

class actor;

namespace als {

class animation_logic_system {
 public:
  animation_logic_system();
  ~animation_logic_system();

  actor* get_owner() const { return owner; }
  base_state_machine* get_base_state_machine() const { return base; }
  // The layer machine of that layer id, or null.
  layer_state_machine* get_layer_state_machine(uint32_t layer_id) const;
  als_variable_cache* get_cache() { return &cache; }

  const animation_logic_system_shared* definition = nullptr;
  actor* owner = nullptr;
  base_state_machine* base = nullptr;
  layer_state_machine* layers[16] = {};
  uint32_t layer_count = 0;
  als_variable_cache cache;
};

}  // namespace als
