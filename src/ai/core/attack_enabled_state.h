#pragma once
// A state that an attack may interrupt: the base of most AI and reaction
// states and of the hero's locomotion states. It adds four operations to
// enhanced_state: the animation-layer hook (handed the actor's ALS module),
// the per-frame blend update, the attack upkeep and the entry animation.
//
// TODO(ai): the attack upkeep of the frame (an incoming attack or reaction
// answering its exit before the state's own steps) and what activation and
// deactivation add for it come with the combat brain; until then the three
// steps are enhanced_state's and the hooks do nothing.

#include <cstdint>

#include "ai/core/enhanced_state.h"
#include "core/math/float_spring.h"
#include "core/strings/string_hash.h"

class als_inode;

class attack_enabled_state : public enhanced_state {
  MASH_CLASS(attack_enabled_state, "attack_enabled_state", enhanced_state)

 public:
  attack_enabled_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // The attack-interruptible base frame: its code wins over the state's own
  // steps whenever it is not 106.
  uint32_t frame_advance(float dt) override;
  // The spring has nothing of its own to fix up.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The animation-layer hook: the state is handed the actor's ALS module.
  virtual void attach_als(als_inode* als) {}
  // The animation blend values of the frame.
  virtual void update_blend(float dt) {}
  // The attack upkeep between the base frame and the state's own steps.
  virtual void update_attack(float dt) {}
  // The animation state the state enters with (none in the base).
  virtual string_hash get_entry_anim() { return string_hash(0u); }

  uint8_t attack_flags[10];
  uint8_t pad_attack_[2];
  float_spring attack_spring;
};
static_assert(sizeof(attack_enabled_state) == 104);
