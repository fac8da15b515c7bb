/*
 * Gives the stun state its frame step and registers the reaction state classes, including some
 * that are defined elsewhere.
 */
#include "ai/core/reaction_states.h"

#include "ai/core/ai_core.h"
#include "ai/core/ai_core_internal.h"
#include "ai/core/state_factory.h"

uint32_t stun_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  ai_core* core = get_ai_core();
  als_inode* als = core != nullptr ? ai_als_module(core) : nullptr;
  // Runs after the base frame and even when that frame returned an exit code, which is passed on
  // unchanged.
  if (als != nullptr) update_movement_params(als);
  return code;
}

void bind_reaction_state_classes() {
  bind_state_class<death_state>();
  bind_state_class<ped_death_state>();
  bind_state_class<wounded_state>();
  bind_state_class<exploded_state>();
  bind_state_class<wall_splat_state>();
  bind_state_class<stun_state>();
}
