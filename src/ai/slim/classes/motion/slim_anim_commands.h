// The commands that steer the animation logic system of the owner or of a
// target actor: the layers the owner's AI states and animation senses use,
// the category it asks for (or offers a synchronised partner), the
// coordinator of a target's system and an external float of a target's base
// layer. They change AI-side settings and the system's inputs only, act at
// once whatever the phase and keep nothing between calls. A controller that
// is not an actor's, or a missing target, core, node or system, leaves
// everything as it was.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/slim_option_vars.h"

class actor;
class ai_root_inode;
class als_inode;

namespace slim {

// Keys of the owner's parameters that the generic synchronised-animation
// state reads: the category the master plays and the one its slave plays.
inline constexpr uint32_t master_als_category_key = 0xAE6D5529u;
inline constexpr uint32_t slave_als_category_key = 0xDA0B6138u;

// The step of the immediate update after a category request, so that the
// change shows in the same frame.
inline constexpr float category_request_update_step = 0.0001f;

// ---- what the animation senses share ----

// The actor an owner's target names, for an actor's controller only (null
// for any other controller, a target that is not an actor or no node).
actor* anim_target_actor(slim_generic_controller* controller, uint32_t target_type);
// An actor's basic AI node and its ALS node, or null.
ai_root_inode* anim_ai_node_of(const actor* a);
als_inode* anim_als_node_of(const actor* a);
// The layer a node's slim-run states and animation senses use (0 for a
// node without the request record).
uint32_t desired_als_layer_of(ai_root_inode* node);

class slim_set_desired_als_layer : public slim_command {
 public:
  slim_set_desired_als_layer(const mString& name, uint32_t phase_mask, uint32_t layer_id);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t layer;
};

// The layer is the owner node's integer parameter of that name (the actor
// defaults' value when the node lacks it, else 0).
class slim_set_desired_als_layer_from_param : public slim_command {
 public:
  slim_set_desired_als_layer_from_param(const mString& name, uint32_t phase_mask, const var_string_type& param);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  var_string_type parameter;
};

class slim_set_combat_als_layer : public slim_command {
 public:
  slim_set_combat_als_layer(const mString& name, uint32_t phase_mask, uint32_t layer_id);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t layer;
};

class slim_set_combat_als_layer_from_param : public slim_command {
 public:
  slim_set_combat_als_layer_from_param(const mString& name, uint32_t phase_mask, const var_string_type& param);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  var_string_type parameter;
};

class slim_set_desired_als_category : public slim_command {
 public:
  enum eDesiredAlsMode : uint32_t {
    ALS_MODE_MASTER = 0,
    ALS_MODE_SLAVE = 1,
    ALS_MODE_CATEGORY_TRANS = 2,
  };
  slim_set_desired_als_category(const mString& name, uint32_t phase_mask, const string_hash_option_var& cat,
                                uint32_t desired_mode);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  string_hash_option_var category;
  uint32_t mode;
};

// The owner's system becomes the coordinator of the target's (release:
// the target's coordinator is cleared).
class slim_set_als_coordinator : public slim_command {
 public:
  slim_set_als_coordinator(const mString& name, uint32_t phase_mask, uint32_t target_type, bool release_it);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t target;
  uint8_t release;
};

// An external float parameter of the target's base layer; a number the
// layer does not keep is ignored by the layer.
class slim_set_als_desired_float_param_command : public slim_command {
 public:
  slim_set_als_desired_float_param_command(const mString& name, uint32_t phase_mask, uint32_t param,
                                           const float_option_var& v, uint32_t target_type);
  void execute(slim_generic_controller* controller, float dt, uint32_t phase) const override;
  uint32_t parameter;
  float_option_var value;
  uint32_t target;
};

}  // namespace slim
