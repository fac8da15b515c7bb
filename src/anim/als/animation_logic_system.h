// The animation logic system of one actor: its base and layer state
// machines over a shared definition, the computed-variable cache of the
// frame, and its lock.
//
// TODO(anim): creation from the actor's resource key, the layers built from
// the definition, the frame steps and the registry come with the logic
// system's frame pass; until then this holds what the machines and rules
// read, and the least frame update that runs the machines.
#pragma once

#include <cstdint>

#include "anim/als/als_definition.h"
#include "anim/als/als_state_machine.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/locks/recursive_lock.h"

class actor;
struct animation_controller_handle;

namespace als {

inline constexpr uint32_t als_max_layer_machines = 16;

class animation_logic_system {
 public:
  animation_logic_system();
  ~animation_logic_system();
  animation_logic_system(const animation_logic_system&) = delete;
  animation_logic_system& operator=(const animation_logic_system&) = delete;

  actor* get_owner() const { return owner; }
  base_state_machine* get_base_state_machine() const { return base; }
  // The base machine when its layer id is the id, else the first layer
  // machine of that id; null when none.
  state_machine* get_layer_state_machine(uint32_t layer_id) const;
  als_variable_cache* get_cache() { return &cache; }
  recursive_lock* get_lock() { return &lock; }
  animation_controller_handle* get_animation_controller_handle() const { return controller_handle; }
  bool is_suspended() const { return suspended != 0; }
  // Resuming a suspended system raises `resumed`; the controller's update
  // stays off while the system is suspended.
  void set_suspended(bool on);

  // Adds a layer machine (at most als_max_layer_machines); false when full.
  bool add_layer(layer_state_machine* machine);

  // The machines' part of the frame: the cache cleared, every machine
  // updated (the base first), then every machine latched.
  // TODO(anim): the frame steps around it (animations started, speeds,
  // events, the script's frame_advance) come with the frame pass.
  void update_machines();

  const animation_logic_system_shared* definition = nullptr;
  actor* owner = nullptr;
  animation_controller_handle* controller_handle = nullptr;
  base_state_machine* base = nullptr;
  layer_state_machine* layers[als_max_layer_machines] = {};
  uint32_t layer_count = 0;
  uint8_t suspended = 0;
  uint8_t resumed = 0;
  recursive_lock lock{};
  als_variable_cache cache;
};

}  // namespace als
